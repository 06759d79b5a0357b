/*
 * Keeps the events of the automatic run in a vector sorted by event number, with one top-level
 * tree row for each in the same order, so a vector index is also a row index. showUnderWay
 * repaints the event under way at most every 200 ms; showEnded always repaints. Both go through
 * show, which finds the place by binary search and either updates or inserts. Every repaint and
 * any clear that removes events emits changed.
 */
#include "eventlist.h"

#include <QHeaderView>

#include <algorithm>

namespace {

enum Column { Start, Length, Objects };

} // namespace

EventList::EventList(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    ui.events->header()->setSectionResizeMode(Start, QHeaderView::ResizeToContents);
    ui.events->header()->setSectionResizeMode(Length, QHeaderView::ResizeToContents);
    // The row index indexes listed directly, because the two are kept in the same order; the bound
    // check ignores a row outside it.
    connect(ui.events, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const int row = ui.events->indexOfTopLevelItem(item);
        if (row >= 0 && row < static_cast<int>(listed.size()))
            emit startAsked(listed[row].startFrame);
    });
}

void EventList::clear()
{
    const bool hadEvents = !listed.empty();
    listed.clear();
    underWay = 0;
    ui.events->clear();
    // No signal when the list was already empty.
    if (hadEvents)
        emit changed();
}

void EventList::showUnderWay(const SceneEvent &event)
{
    // A row redrawn for every frame would repaint the list as often as the picture: the
    // event is kept as it comes, and shown a few times a second.
    if (event.number == underWay && sinceShown.isValid() && sinceShown.elapsed() < 200) {
        for (SceneEvent &kept : listed)
            if (kept.number == event.number)
                kept = event;
        return;
    }
    underWay = event.number;
    sinceShown.start();
    show(event, true);
}

void EventList::showEnded(const SceneEvent &event)
{
    // Clears the throttle, so that a later event shown as under way is drawn at once.
    if (event.number == underWay)
        underWay = 0;
    show(event, false);
}

void EventList::show(const SceneEvent &event, bool goingOn)
{
    // Needs listed sorted by number; inserting at the found place keeps it sorted, and a number
    // already present is updated in place.
    const auto at = std::lower_bound(listed.begin(), listed.end(), event.number,
                                     [](const SceneEvent &kept, int number) { return kept.number < number; });
    const int row = static_cast<int>(at - listed.begin());
    QTreeWidgetItem *item = nullptr;
    if (at != listed.end() && at->number == event.number) {
        *at = event;
        item = ui.events->topLevelItem(row);
    } else {
        listed.insert(at, event);
        item = new QTreeWidgetItem;
        item->setTextAlignment(Length, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(Objects, Qt::AlignRight | Qt::AlignVCenter);
        ui.events->insertTopLevelItem(row, item);
    }
    item->setText(Start, EventFinder::timecode(event.startTime));
    item->setText(Length, tr("%1 s").arg(event.seconds(), 0, 'f', 1));
    item->setText(Objects, QString::number(event.objects));
    // Unfinished, in italics: still under way, or cut short by the run's end.
    QFont font = ui.events->font();
    font.setItalic(goingOn || event.open);
    const QString frames = goingOn      ? tr("Frames %1–%2, under way")
                           : event.open ? tr("Frames %1–%2, when the run ended")
                                        : tr("Frames %1–%2");
    for (int column : {Start, Length, Objects}) {
        item->setFont(column, font);
        // The first arg fills %1 with the start frame, the second fills %2 with the end frame.
        item->setToolTip(column, frames.arg(event.startFrame).arg(event.endFrame));
    }
    emit changed();
}

QByteArray EventList::csv() const
{
    // The header comes first even when no event is listed.
    QByteArray rows = EventFinder::csvHeader();
    for (const SceneEvent &event : listed)
        rows += EventFinder::csvRow(event);
    return rows;
}
