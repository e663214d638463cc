#pragma once
#include <QString>

class QWidget;

namespace ui {

// Replaces the window's content with the reason start-up failed and where the
// log is, so the operator is never left with an empty window.
void showStartupFailure(QWidget* window, const QString& text);

}  // namespace ui
