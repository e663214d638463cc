#include "ui/shell/startup_failure_view.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

void showStartupFailure(QWidget* window, const QString& text) {
    // The window may hold a layout of its own already; the failure view replaces it.
    for (QObject* child : window->children())
        if (child->isWidgetType()) static_cast<QWidget*>(child)->hide();
    delete window->layout();

    auto* panel = new QWidget(window);
    panel->setObjectName(QStringLiteral("startupFailure"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(panel);

    auto* inner = new QVBoxLayout(panel);
    inner->setSpacing(12);
    auto* title = new QLabel(QObject::tr("Zentaly Assistant could not start"), panel);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    title->setFont(f);
    auto* reason = new QLabel(text, panel);
    reason->setTextFormat(Qt::PlainText);  // paths, server texts
    reason->setObjectName(QStringLiteral("startupFailureText"));
    reason->setWordWrap(true);
    reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* where = new QLabel(
        QObject::tr("The details are in the program's log on standard output (lines starting with \"[assistant log]\")."),
        panel);
    where->setWordWrap(true);
    auto* close = new QPushButton(QObject::tr("Close"), panel);
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);

    inner->addWidget(title);
    inner->addWidget(reason);
    inner->addWidget(where);
    inner->addStretch(1);
    inner->addWidget(close, 0, Qt::AlignRight);
    window->show();
}

}  // namespace ui
