#pragma once

class QString;

namespace corvanelle {

class AppModel;
class MainWindow;

// What the model asks of the main window: to be shown (a status notification was clicked), to
// come to the front (access was just granted) and to show an opened personal link on the
// connect page for the user to confirm. Both outlive the connections.
void followModelRequests(AppModel& model, MainWindow& window);

// A start's message: a personal link goes to the model (and so to the connect page); the
// reopen message (or an empty one) shows the window; the login message does nothing (the
// application runs already); any other text or URL shows the connect page with that text and
// the model's not-a-link message. Each sets the page's message afresh: a message of an earlier
// start never stays.
void handleLaunchMessage(AppModel& model, MainWindow& window, const QString& message);

// The start of the application without a link, with its start's `message`: a person's start
// shows the window; the login item's (the login message) shows it only until this computer is
// connected and set up, decided once the engine's saved state has been read (at once when it
// has been).
void showStartWindow(AppModel& model, MainWindow& window, const QString& message);

} // namespace corvanelle
