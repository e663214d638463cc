#pragma once
// The right-hand pane: the response selected in the tree or the results,
// with Enter to copy it out and Backspace to return to the list.

#include <QPointer>
#include <QWidget>

#include "quick_responses/records.h"
#include "ui/screens/quick_responses/deps.h"
#include "ui/shell/decoration.h"

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace ui {

class QuickResponseView : public Panel {
    Q_OBJECT
public:
    QuickResponseView(const QuickResponsesDeps& deps, QWidget* parent = nullptr);
    void setResponse(const qr::QuickResponseDetailedData& response);
    const qr::QuickResponseDetailedData& response() const { return response_; }

    QLabel* nameLabel() const { return name_; }
    QPlainTextEdit* textArea() const { return text_; }
    QLabel* missingText() const { return missing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QuickResponsesDeps deps_;
    qr::QuickResponseDetailedData response_;
    QLabel* name_;
    QStackedLayout* body_;
    QPlainTextEdit* text_;
    QLabel* missing_;
};

// Follows the response pane's machine: the response, or nothing.
class ShowItemView : public QWidget {
    Q_OBJECT
public:
    ShowItemView(const QuickResponsesDeps& deps, QWidget* parent = nullptr);
    QuickResponseView* responseView() const { return view_; }

private:
    void follow();
    QuickResponsesDeps deps_;
    QuickResponseView* view_;
};

}  // namespace ui
