# Included by ctest after the discovered tests are defined. A test that keeps a popup menu open
# holds the display's pointer and keyboard: a window or popup of a test program running beside
# it on the same display takes them and closes the menu. These run with no other test beside
# them.
set_tests_properties(
  TrayIcon.AClickOpensAMenuThatStaysOpenInEveryState
  TrayIcon.AClickOpensAMenuThatStaysOpenWhileMailsAccountsAreReadSlowly
  TrayIcon.EveryRequestOfTheHostOpensTheMenuBesideThePanelAtItsPoint
  TrayIcon.TheMenuStaysOpenWhileTheStatusWindowDrawsANewSignature
  PROPERTIES RUN_SERIAL TRUE)
# This owns the display's XEmbed tray selection, which every tray item on the display sees.
set_tests_properties(
  DesktopTrayWatch.FollowsAnXEmbedTrayThatStartsLaterAndEnds
  PROPERTIES RUN_SERIAL TRUE)
