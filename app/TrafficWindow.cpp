// The traffic view: its table model and its window.
#include "app/TrafficWindow.h"

#include "app/MessageBox.h"
#include "app/Placement.h"
#include "link/FileAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace quillset {

namespace {

// The hex part is what the event already carries; the suffix gives the full byteCount, not the
// number left out. A transfer of exactly TrafficShownBytes bytes gets no suffix.
QString HexText(const TrafficEvent& event) {
    QString hex = QString::fromStdString(event.hex).trimmed();
    const std::size_t shown = std::min(event.byteCount, TrafficShownBytes);
    if (event.byteCount > shown)
        hex += QStringLiteral(" ... (%1 bytes)").arg(event.byteCount);
    return hex;
}

} // namespace

TTrafficModel::TTrafficModel(QObject* parent) : QAbstractTableModel(parent), batch_(new QTimer(this)) {
    // Single shot: OnTraffic starts the timer again with the first event of the next batch, so an
    // idle model has no timer running.
    batch_->setSingleShot(true);
    batch_->setInterval(BatchMs);
    connect(batch_, &QTimer::timeout, this, &TTrafficModel::AddPending);
}

// The event is copied into pending_ and becomes a row later, in AddPending. A running timer is
// left alone, because restarting it would let a steady stream put the insertion off again and
// again. Events at 0, 20 and 40 ms go in together at about 50 ms.
void TTrafficModel::OnTraffic(const TrafficEvent& event) {
    pending_.push_back(event);
    if (!batch_->isActive())
        batch_->start();
}

void TTrafficModel::AddPending() {
    // Copy, save and hide call this directly while the timer may still be running, so a later
    // timeout can find nothing left. An insertion of no rows would also give beginInsertRows a
    // last row below its first.
    if (pending_.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    // Both ends are inclusive: 3 pending events on top of 10 rows make rows 10 to 12.
    beginInsertRows({}, first, first + static_cast<int>(pending_.size()) - 1);
    std::vector<QString> newChannels;
    for (TrafficEvent& event : pending_) {
        const QString channel = QString::fromStdString(event.channel);
        // The search runs before the event joins rows_, or the event would find itself there and
        // no channel would ever count as new.
        const bool known = std::any_of(rows_.begin(), rows_.end(),
                                       [&](const TrafficEvent& row) { return row.channel == event.channel; });
        if (!known && std::find(newChannels.begin(), newChannels.end(), channel) == newChannels.end())
            newChannels.push_back(channel);
        // The event is moved, not copied, so its channel name had to be taken above, and pending_
        // holds emptied events until it is cleared below.
        rows_.push_back(std::move(event));
    }
    pending_.clear();
    endInsertRows();
    // Emitted after endInsertRows, so that a receiver which looks into the model finds the rows
    // already there.
    for (const QString& channel : newChannels)
        emit channelSeen(channel);
}

void TTrafficModel::Clear() {
    beginResetModel();
    // Waiting events go as well, or the next timeout would bring back traffic from before the
    // clear. If the timer is still running, AddPending finds nothing and returns.
    rows_.clear();
    pending_.clear();
    endResetModel();
}

int TTrafficModel::rowCount(const QModelIndex& parent) const {
    // A cell has no children. Qt asks a table model to answer 0 for a valid parent, here and in
    // columnCount.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TTrafficModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TTrafficModel::data(const QModelIndex& index, int role) const {
    // Event() indexes rows_ unchecked, so a row beyond the end must be turned away here.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TrafficEvent& event = Event(index.row());
    if (role == Qt::TextAlignmentRole && index.column() == TimeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case TimeColumn:
        return QString::number(event.ms);
    case DirectionColumn:
        return QString::fromLatin1(DirectionMark(event.direction).data());
    case ChannelColumn:
        return QString::fromStdString(event.channel);
    case MeaningColumn:
        return QString::fromStdString(event.meaning);
    case HexColumn:
        return HexText(event);
    default:
        return {};
    }
}

QVariant TTrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return tr("ms");
    case DirectionColumn:
        return tr("Dir");
    case ChannelColumn:
        return tr("Channel");
    case MeaningColumn:
        return tr("Meaning");
    case HexColumn:
        return tr("Bytes");
    default:
        return {};
    }
}

TTrafficWindow::TTrafficWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), model_(new TTrafficModel(this)), filter_(new QSortFilterProxyModel(this)),
      table_(new QTableView(this)), channels_(new QComboBox(this)), saveDialog_(new QFileDialog(this)) {
    setObjectName(QStringLiteral("TrafficWindow"));
    setWindowTitle(tr("Traffic"));
    resize(900, 500);

    // The table shows filter_, and filter_ reads model_. Row numbers from the table are therefore
    // proxy rows and must go through mapToSource before they reach model_->Event.
    filter_->setSourceModel(model_);
    filter_->setFilterKeyColumn(TTrafficModel::ChannelColumn);
    table_->setObjectName(QStringLiteral("TrafficTable"));
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(TTrafficModel::TimeColumn, 60);
    table_->setColumnWidth(TTrafficModel::DirectionColumn, 36);
    table_->setColumnWidth(TTrafficModel::ChannelColumn, 64);
    table_->setColumnWidth(TTrafficModel::MeaningColumn, 300);
    table_->setWordWrap(false);

    channels_->setObjectName(QStringLiteral("TrafficChannel"));
    channels_->setAccessibleName(tr("Channel shown"));
    // This entry must stay at index 0, which FilterChange takes to mean no filter. AddChannel
    // appends behind it.
    channels_->addItem(tr("All channels"));
    auto* channelLabel = new QLabel(tr("&Channel:"), this);
    channelLabel->setBuddy(channels_);

    auto* copy = new QPushButton(tr("C&opy"), this);
    copy->setObjectName(QStringLiteral("TrafficCopy"));
    auto* save = new QPushButton(tr("&Save..."), this);
    save->setObjectName(QStringLiteral("TrafficSave"));
    auto* clear = new QPushButton(tr("C&lear"), this);
    clear->setObjectName(QStringLiteral("TrafficClear"));

    saveDialog_->setObjectName(QStringLiteral("TrafficSaveD"));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setDefaultSuffix(QStringLiteral("txt"));
    saveDialog_->setNameFilter(tr("Text files (*.txt);;All files (*)"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(channelLabel);
    buttons->addWidget(channels_);
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(table_);

    connect(copy, &QPushButton::clicked, this, &TTrafficWindow::CopyClick);
    connect(save, &QPushButton::clicked, this, &TTrafficWindow::SaveClick);
    connect(clear, &QPushButton::clicked, this, &TTrafficWindow::ClearClick);
    connect(channels_, &QComboBox::activated, this, &TTrafficWindow::FilterChange);
    connect(model_, &TTrafficModel::channelSeen, this, &TTrafficWindow::AddChannel);
    auto* copyKeys = new QShortcut(QKeySequence::Copy, table_);
    connect(copyKeys, &QShortcut::activated, this, &TTrafficWindow::CopyClick);
    // The view follows the exchange while it is at the bottom, and stays where the reader scrolled.
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // Measured before the insertion, since new rows raise the maximum and the bar would no
        // longer appear to be at the end. A value of 200 with a maximum of 200 follows, 199 does
        // not; when all rows fit, both are 0 and the view follows.
        QScrollBar* bar = table_->verticalScrollBar();
        following_ = bar->value() == bar->maximum();
    });
    // filter_ connected itself to the model in setSourceModel above, and Qt calls slots in
    // connection order, so the table already has the new rows when it scrolls.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (following_)
            table_->scrollToBottom();
    });
}

void TTrafficWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit shownChanged(true);
}

void TTrafficWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // What is still waiting goes into the table before listeners hear that the window is hidden.
    model_->AddPending();
    emit shownChanged(false);
}

void TTrafficWindow::AddChannel(const QString& channel) {
    channels_->addItem(channel);
}

void TTrafficWindow::FilterChange() {
    // An empty expression matches every row. Otherwise the name is anchored at both ends, so that
    // a channel "A1" does not also show "A10", and escaped, so that a dot or bracket in a name
    // stands for itself.
    if (channels_->currentIndex() == 0)
        filter_->setFilterRegularExpression(QRegularExpression());
    else
        filter_->setFilterRegularExpression(QRegularExpression(
            QStringLiteral("^%1$").arg(QRegularExpression::escape(channels_->currentText()))));
}

// Takes indexes of filter_, not of model_; just their row counts, so one index per row is enough.
// The last line ends with a line break too.
QString TTrafficWindow::LinesOf(const QModelIndexList& rows) const {
    std::vector<int> sourceRows;
    for (const QModelIndex& row : rows)
        sourceRows.push_back(filter_->mapToSource(row).row());
    // A selection comes in the order it was made. Sorting the model rows puts the lines back in
    // order of arrival: rows picked as 7, 2, 5 come out as 2, 5, 7.
    std::sort(sourceRows.begin(), sourceRows.end());
    QString text;
    for (const int row : sourceRows)
        text += QString::fromStdString(TrafficLine(model_->Event(row))) + QLatin1Char('\n');
    return text;
}

QString TTrafficWindow::ShownText() const {
    QModelIndexList rows;
    for (int row = 0; row < filter_->rowCount(); ++row)
        rows << filter_->index(row, 0);
    return LinesOf(rows);
}

QString TTrafficWindow::SelectedText() const {
    // selectedRows gives one index for a fully selected row, which the SelectRows behaviour of the
    // table provides for.
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    return selected.isEmpty() ? ShownText() : LinesOf(selected);
}

void TTrafficWindow::CopyClick() {
    // Events still waiting for the timer are part of what is copied.
    model_->AddPending();
    QApplication::clipboard()->setText(SelectedText());
}

void TTrafficWindow::SaveClick() {
    model_->AddPending();
    // The quotes in the pattern keep letters such as the "t" of "txt" from being read as date
    // fields. At 14:05:09 the proposed name ends in "-140509.txt".
    if (!RunFileDialog(*saveDialog_, QDateTime::currentDateTime().toString(
                                         QStringLiteral("'traffic-'yyyyMMdd-HHmmss'.txt'"))))
        return;
    // Built after the dialog has closed, so rows added while it was open are saved as well. The
    // selection plays no part here, unlike in CopyClick. The array must live until the write is
    // done, as the call gets a view into it.
    const QByteArray text = ShownText().toUtf8();
    std::string error;
    if (!WriteFileWhole(saveDialog_->selectedFiles().constFirst().toStdString(),
                        std::string_view(text.constData(), static_cast<std::size_t>(text.size())), false,
                        error))
        ShowMessage(this, tr("Failed saving the traffic: %1").arg(QString::fromStdString(error)),
                    MessageKind::Error);
}

void TTrafficWindow::ClearClick() {
    model_->Clear();
}

} // namespace quillset
