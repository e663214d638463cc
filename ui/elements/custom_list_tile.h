#pragma once
// The row of the tree and of the search results, painted by one delegate so
// that long lists cost nothing, and the row behaviour on its view: hovering a
// row makes it current and gives the view the focus; a click, Enter or Space
// runs the row's action, a click on its leading text the leading action. The
// current row of the view that has the focus is the focused row.

#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace ui {

enum CustomListTileRole {
    // Title: Qt::DisplayRole, at most two lines.
    LeadingTextRole = Qt::UserRole + 100,  // in a 50-pixel slot at the left
    SubtitleRole,                          // small and grey under the title
    TrailingTextRole,                      // at the right
    TrailingChevronRole,                   // a Chevron at the right, in a 20-pixel slot
};

enum class Chevron { None, Right, Down };

class CustomListTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CustomListTileDelegate(QObject* parent = nullptr);

    // Inner space at the left and the right of a row.
    void setContentPadding(int padding) { padding_ = padding; }
    int contentPadding() const { return padding_; }
    // Every row as high as one with a two-line title and a subtitle, so that
    // a view of tens of thousands of rows need not measure each one.
    void setUniformHeight(bool uniform) { uniform_ = uniform; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the leading text of a row with this rectangle is.
    QRect leadingRect(const QRect& row) const;
    // Whether the row shows as focused: current in a view that has the focus.
    static bool isFocused(const QStyleOptionViewItem& option);

private:
    int padding_ = 12;
    bool uniform_ = false;
};

class CustomListTile : public QObject {
    Q_OBJECT
public:
    // Installs the delegate and the row behaviour on `view`.
    explicit CustomListTile(QAbstractItemView* view);
    CustomListTileDelegate* delegate() const { return delegate_; }

signals:
    void tapped(const QModelIndex& index);
    void leadingTapped(const QModelIndex& index);
    // True when the row gains the focus (it becomes current in the focused
    // view, or the view gains the focus), false when it loses it.
    void focusChanged(const QModelIndex& index, bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractItemView> view_;
    CustomListTileDelegate* delegate_;
    QPersistentModelIndex pressed_;
    bool pressedLeading_ = false;
};

}  // namespace ui
