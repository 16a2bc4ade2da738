#pragma once

#include <QString>
#include <QUrl>

namespace corvanelle {

// `text` from the server or from Mail (a name, an address), ready to stand as one value in a
// line: inside its own first-strong isolate, and without explicit direction controls of its
// own (embeddings, overrides, isolates and their terminators). Such a value can then neither
// turn the text around it nor show its own letters in another order than they are written
// ("\u202Eevil." reads "evil.", not ".live"). Empty stays empty.
QString isolated(const QString& text);

// The server that `url` names, as the user is shown it: its ASCII form, so that a host
// spelled with look-alike letters of another script reads as "xn--…" and never as the name it
// imitates. A host that has a Unicode form is followed by that form in parentheses, so a real
// international name stays recognisable. Empty when the URL has no host.
QString hostForDisplay(const QUrl& url);

} // namespace corvanelle
