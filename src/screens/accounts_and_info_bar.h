#pragma once

#include "ui/app_context.h"

class AppBar;
class QWidget;

// The bar of the main and the missing-configuration screen: "Konfiguration" opens the accounts dialog,
// "Info" the info dialog.
AppBar* accountsAndInfoBar(const AppContext& app, QWidget* parent);
