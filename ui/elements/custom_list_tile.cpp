#include "ui/elements/custom_list_tile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include "ui/elements/icons.h"
#include "ui/shell/theme.h"

namespace ui {

namespace {

constexpr int kLeadingWidth = 50;
constexpr int kChevronSlot = 20;
constexpr int kVerticalPadding = 8;
// Logical pixels, as every size of the design: in points it came out larger
// than the title.
constexpr int kSubtitlePixelSize = 11;

QFont subtitleFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(kSubtitlePixelSize);
    return f;
}

// Up to two lines of `text` in `width`, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            lines << fm.elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty()) lines << QString();
    return lines;
}

}  // namespace

CustomListTileDelegate::CustomListTileDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

bool CustomListTileDelegate::isFocused(const QStyleOptionViewItem& option) {
    return (option.state & QStyle::State_HasFocus) != 0;
}

QRect CustomListTileDelegate::leadingRect(const QRect& row) const {
    return QRect(row.left() + padding_, row.top(), kLeadingWidth, row.height());
}

QSize CustomListTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = option.rect.width() > 0 ? option.rect.width() : 300;
    if (uniform_) {
        const int h = QFontMetrics(option.font).lineSpacing() * 2 + QFontMetrics(subtitleFont(option.font)).lineSpacing() + 2;
        return {width, h + 2 * kVerticalPadding};
    }
    const bool leading = !index.data(LeadingTextRole).toString().isEmpty();
    const int trailingW = index.data(TrailingTextRole).toString().isEmpty()
                              ? 0
                              : QFontMetrics(option.font).horizontalAdvance(index.data(TrailingTextRole).toString()) + 12;
    const int chevronW = index.data(TrailingChevronRole).isValid() ? kChevronSlot + 8 : 0;
    const int textW = std::max(40, width - 2 * padding_ - (leading ? kLeadingWidth : 0) - trailingW - chevronW);
    const QFontMetrics fm(option.font);
    int h = fm.lineSpacing() * int(twoLines(index.data(Qt::DisplayRole).toString(), option.font, textW).size());
    if (!index.data(SubtitleRole).toString().isEmpty()) h += QFontMetrics(subtitleFont(option.font)).lineSpacing() + 2;
    return {width, std::max(h + 2 * kVerticalPadding, 40)};
}

void CustomListTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const Theme& t = Theme::current();
    const bool focused = isFocused(option);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (focused || (option.state & QStyle::State_MouseOver)) {
        QColor fill = t.colors.accent;
        fill.setAlpha(focused ? (t.dark ? 56 : 30) : (t.dark ? 26 : 14));
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(QRectF(row).adjusted(2, 1, -2, -1), 8, 8);
    }

    int x = row.left() + padding_;
    const QString leading = index.data(LeadingTextRole).toString();
    if (!leading.isEmpty()) {
        QFont lf = option.font;
        lf.setUnderline(focused);
        p->setFont(lf);
        p->setPen(focused ? t.link : t.mutedText);
        p->drawText(leadingRect(row), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(lf).elidedText(leading, Qt::ElideRight, kLeadingWidth - 4));
        x += kLeadingWidth;
    }

    int right = row.right() - padding_;
    const QString trailing = index.data(TrailingTextRole).toString();
    if (!trailing.isEmpty()) {
        p->setFont(option.font);
        p->setPen(t.mutedText);
        const int w = QFontMetrics(option.font).horizontalAdvance(trailing);
        p->drawText(QRect(right - w, row.top(), w, row.height()), Qt::AlignRight | Qt::AlignVCenter, trailing);
        right -= w + 12;
    }
    if (const QVariant chevron = index.data(TrailingChevronRole); chevron.isValid()) {
        const QRect slot(right - kChevronSlot, row.top() + (row.height() - kChevronSlot) / 2, kChevronSlot, kChevronSlot);
        const auto kind = Chevron(chevron.toInt());
        if (kind != Chevron::None)
            lineIcon(kind == Chevron::Down ? IconKind::ChevronDown : IconKind::ChevronRight, t.mutedText).paint(p, slot);
        right -= kChevronSlot + 8;
    }

    const int textW = std::max(40, right - x);
    const QStringList title = twoLines(index.data(Qt::DisplayRole).toString(), option.font, textW);
    const QString subtitle = index.data(SubtitleRole).toString();
    const QFontMetrics fm(option.font);
    const QFont sf = subtitleFont(option.font);
    const QFontMetrics sfm(sf);
    const int blockH = fm.lineSpacing() * int(title.size()) + (subtitle.isEmpty() ? 0 : sfm.lineSpacing() + 2);
    int y = row.top() + (row.height() - blockH) / 2;
    p->setFont(option.font);
    p->setPen(t.text);
    for (const QString& line : title) {
        p->drawText(QRect(x, y, textW, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.lineSpacing();
    }
    if (!subtitle.isEmpty()) {
        p->setFont(sf);
        p->setPen(t.mutedText);
        p->drawText(QRect(x, y + 2, textW, sfm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                    sfm.elidedText(subtitle, Qt::ElideRight, textW));
    }
    p->restore();
}

CustomListTile::CustomListTile(QAbstractItemView* view)
    : QObject(view), view_(view), delegate_(new CustomListTileDelegate(view)) {
    view->setItemDelegate(delegate_);
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    auto hookSelection = [this] {
        if (!view_ || !view_->selectionModel()) return;
        connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& now, const QModelIndex& before) {
                    if (!view_ || !view_->hasFocus()) return;
                    if (before.isValid()) emit focusChanged(before, false);
                    if (now.isValid()) emit focusChanged(now, true);
                });
    };
    hookSelection();
}

bool CustomListTile::eventFilter(QObject* watched, QEvent* event) {
    if (!view_) return false;
    if (watched == view_) {
        // Activated from the keyboard: Enter or Space runs the current row's action.
        if (event->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(event);
            const bool activate = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space;
            // The keypad's Enter carries the keypad modifier: the same key to the operator.
            const bool plain = (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (activate && plain && view_->currentIndex().isValid()) {
                emit tapped(view_->currentIndex());
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // A view entered without a current row makes its first row current
            // after this; currentChanged announces that one.
            if (view_->currentIndex().isValid()) emit focusChanged(view_->currentIndex(), event->type() == QEvent::FocusIn);
        }
        return false;
    }
    if (watched != view_->viewport()) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view_->indexAt(e->position().toPoint());
        if (index.isValid()) {
            if (!view_->hasFocus()) view_->setFocus(Qt::MouseFocusReason);
            if (view_->currentIndex() != index)
                view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        pressed_ = view_->indexAt(e->position().toPoint());
        pressedLeading_ = pressed_.isValid() && !pressed_.data(LeadingTextRole).toString().isEmpty() &&
                          delegate_->leadingRect(view_->visualRect(pressed_)).contains(e->position().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton || !pressed_.isValid()) break;
        const QModelIndex index = view_->indexAt(e->position().toPoint());
        if (index == pressed_) {
            if (pressedLeading_ && delegate_->leadingRect(view_->visualRect(index)).contains(e->position().toPoint()))
                emit leadingTapped(index);
            else
                emit tapped(index);
        }
        pressed_ = QPersistentModelIndex();
        break;
    }
    default:
        break;
    }
    return false;
}

}  // namespace ui

