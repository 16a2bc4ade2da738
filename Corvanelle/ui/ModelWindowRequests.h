#pragma once

namespace corvanelle {

class AppModel;
class MainWindow;

// What the model asks of the main window: to be shown (a status notification was clicked), to
// come to the front (access was just granted) and to show an opened personal link on the
// connect page for the user to confirm. Both outlive the connections.
void followModelRequests(AppModel& model, MainWindow& window);

} // namespace corvanelle
