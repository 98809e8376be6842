#pragma once

#include "link/Traffic.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

class QComboBox;
class QFileDialog;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace quillset {

// The rows of the traffic view, one per frame or raw transfer. Transfers arrive while an exchange
// runs; they are added in batches when the window next gets to paint, so that a logo upload costs
// a few insertions and the view keeps up.
class TTrafficModel : public QAbstractTableModel, public TrafficSink {
    Q_OBJECT

public:
    enum Column { TimeColumn, DirectionColumn, ChannelColumn, MeaningColumn, HexColumn, ColumnCount };
    static constexpr int BatchMs = 50;

    explicit TTrafficModel(QObject* parent = nullptr);

    void OnTraffic(const TrafficEvent& event) override;
    // What has come in goes into the table now.
    void AddPending();
    void Clear();
    const TrafficEvent& Event(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A channel the table has not shown before.
    void channelSeen(const QString& channel);

private:
    std::vector<TrafficEvent> rows_;
    std::vector<TrafficEvent> pending_;
    QTimer* batch_ = nullptr;
};

// The "Traffic" window (F12, or "Traffic" on the Misc page): the exchange with the printer and the
// modem as it happens, decoded, with a filter by channel, copy of the selected rows and saving as
// text. It listens only while it is shown.
class TTrafficWindow : public QWidget {
    Q_OBJECT

public:
    explicit TTrafficWindow(QWidget* parent = nullptr);

    TTrafficModel& Model() { return *model_; }
    // The selected rows, or every row the filter shows when none is selected, one line each.
    QString SelectedText() const;
    void CopyClick();
    void SaveClick();
    void ClearClick();
    // The rows the filter shows, as the saved file holds them.
    QString ShownText() const;

signals:
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString LinesOf(const QModelIndexList& rows) const;
    void FilterChange();
    void AddChannel(const QString& channel);

    TTrafficModel* model_ = nullptr;
    QSortFilterProxyModel* filter_ = nullptr;
    QTableView* table_ = nullptr;
    QComboBox* channels_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    bool following_ = true;
};

} // namespace quillset
