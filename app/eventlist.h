#ifndef EVENTLIST_H
#define EVENTLIST_H

#include "eventfinder.h"
#include "ui_eventlist.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QWidget>

#include <vector>

// The events of the automatic run, as it finds them: the one under way with its end and
// objects so far, then each with its final values. Activating one (a double click) asks
// for its first frame.
class EventList : public QWidget
{
    Q_OBJECT

public:
    explicit EventList(QWidget *parent = nullptr);

    void clear();
    // The event under way, for every frame; the row follows a few times a second.
    void showUnderWay(const SceneEvent &event);
    // An event that has ended, or that the run left open.
    void showEnded(const SceneEvent &event);

    // In the order they began, one under way with its end so far.
    const std::vector<SceneEvent> &events() const { return listed; }
    // The rows kestrovix-batch writes to NAME.events.csv, under the same header.
    QByteArray csv() const;

signals:
    // Events came, went or changed.
    void changed();
    void startAsked(int frame);

private:
    void show(const SceneEvent &event, bool underWay);

    Ui::EventList ui;
    std::vector<SceneEvent> listed;  // by number, a row each
    int underWay = 0;                // the number of the event under way, or 0
    QElapsedTimer sinceShown;
};

#endif // EVENTLIST_H
