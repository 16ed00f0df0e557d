// Gives the side panel's share and acquire pages the application's
// commands they run (panel/PanelPageCalls.h).
#pragma once

void InstallPanelPageCalls();
