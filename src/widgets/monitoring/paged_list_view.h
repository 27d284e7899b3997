#pragma once

#include "forms/paged_query.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QString>
#include <QTimer>

#include <optional>
#include <utility>

// The loaded items of a paged query as rows. While a further page is loading or has failed, one more row
// follows the items: the footer, which the view fills with a progress card or a retry line. While the
// first page is asked for again (a refresh) the footer is hidden. The rows a view shows are reported to
// the query once each (noteShown), so it is the query that decides when a further page is due.
class PagedListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Footer
    {
        none,
        loadingMore,
        retry,
    };

    enum Role
    {
        // True for the footer row.
        footerRole = Qt::UserRole,
        // The first role a list of its own may use for its items.
        firstItemRole,
    };

    explicit PagedListModel(PagedQueryBase* query, QObject* parent = nullptr);

    PagedQueryBase* query() const { return _query; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    Footer footer() const { return _footer; }
    bool isFooter(int row) const { return _footer != Footer::none && row == _query->count(); }
    // The view shows the row: the first time since the items were (re)loaded it counts as built.
    void noteShown(int row);
    bool wasShown(int row) const { return row >= 0 && row < _shown.size() && _shown.at(row); }
    // Repaints every item row, for a change written into an item from elsewhere.
    void refreshRows();

protected:
    // What an item row holds; `row` is below the query's count.
    virtual QVariant rowData(int row, int role) const = 0;
    // Called once for an item row the first time it is shown, before the query hears of it.
    virtual void rowFirstShown(int row) { Q_UNUSED(row); }

private:
    void _followState();

    PagedQueryBase* _query;
    Footer _footer = Footer::none;
    QList<bool> _shown;
};

// A list over a PagedListModel: rows count as built only as they come into view (each one reported to the
// model once), and the footer row holds a progress card while a further page loads or, when it failed,
// `failedText` with the button "Erneut versuchen", which asks again.
class PagedListView : public QListView
{
    Q_OBJECT

public:
    PagedListView(PagedListModel* model, QString failedText, QWidget* parent = nullptr);

    PagedListModel* pagedModel() const { return _model; }
    // The first and the last item row in view (the footer left out); none while no item is in view.
    std::optional<std::pair<int, int>> itemRowsInView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scheduleVisibleCheck();

private:
    void _noteVisibleRows();
    void _updateFooter();

    PagedListModel* _model;
    QString _failedText;
    QTimer _visibleCheck;
    // What the footer row shows at present.
    PagedListModel::Footer _footerShown = PagedListModel::Footer::none;
};
