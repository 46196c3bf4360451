#pragma once

// The auxiliary windows the application controller opens itself: the
// settings, help and Assistant Connections windows (app/windows).

#include "app/windows/AssistantConnectionsWindow.h"
#include "app/windows/HelpWindow.h"
#include "app/windows/SettingsWindow.h"
