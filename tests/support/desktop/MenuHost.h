#pragma once

#include "tests/support/desktop/CallLog.h"

#include <QDBusConnection>
#include <QString>

namespace corvanelle::testing {

// A tray host that draws an item's com.canonical.dbusmenu menu itself, as panels do, and runs
// every entry of it: for each enabled entry it opens the menu anew (and the submenu that holds
// the entry), then clicks the entry. `style` is how the host speaks:
//   "EventGroup"  only AboutToShowGroup and EventGroup, as libdbusmenu's hosts (Xfce) do
//   "Event"       only AboutToShow and Event, as LXQt's and Qt's hosts do
// Logs "host: clicked <label> by <style>" for each click the item accepted, "host: <call>
// refused: <error>" for any call it refused, and "host: ran every entry by <style>" at the end.
void runEveryMenuEntry(QDBusConnection& bus, const QString& itemService, const QString& style, CallLog& log);

} // namespace corvanelle::testing
