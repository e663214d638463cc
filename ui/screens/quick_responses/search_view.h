#pragma once
// The first tab while the search field holds text: the matching responses,
// by ascending id, or a message when nothing matches.

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "quick_responses/machines.h"
#include "ui/screens/quick_responses/deps.h"

class QLabel;
class QStackedLayout;

namespace ui {

class CustomListTile;

using SearchResultList = decltype(qr::QuickResponsesSearchState::results);

class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // A new number of results starts a fresh list; the same number keeps the
    // rows (and the current one) and shows the new results in them.
    void setResults(SearchResultList results);
    const qr::QuickResponseDetailedData& response(int row) const { return results_.at(order_[size_t(row)]); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    SearchResultList results_;
    std::vector<qsizetype> order_;  // indexes into results_, by ascending id
};

// The result list: its current row is the focused row; it is the focus
// service's search scope.
class SearchList : public QListView {
    Q_OBJECT
public:
    SearchList(const QuickResponsesDeps& deps, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;

private:
    bool handledByHotKeys(QKeyEvent* event);
    bool firstRowHasFocus() const;
    QuickResponsesDeps deps_;
};

class QuickResponsesSearchView : public QWidget {
    Q_OBJECT
public:
    QuickResponsesSearchView(const QuickResponsesDeps& deps, QWidget* parent = nullptr);
    void setResults(SearchResultList results);

    SearchList* list() const { return list_; }
    SearchResultsModel* resultsModel() const { return model_; }
    QLabel* emptyMessage() const { return empty_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void onFocusChange(const QModelIndex& index, bool focused);
    void onTap(const QModelIndex& index);
    void onLeadingTap(const QModelIndex& index);

    QuickResponsesDeps deps_;
    QStackedLayout* stack_;
    QLabel* empty_;
    SearchList* list_;
    SearchResultsModel* model_;
    CustomListTile* tile_;
};

}  // namespace ui
