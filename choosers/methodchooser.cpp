/*
 * Builds the Recognition menu from the method names, keeps the current MethodChoice, and brings
 * the menu checks and the status label in line with it after each change. Every menu edit goes
 * through change(), which applies the same edit to the current choice and to a fresh copy read
 * from the settings, and stores only that copy. So values set by setChoice or followIdentities are
 * shown but never written. Entries that open a dialog are handed to outsideHighGui, so their modal
 * loops start only where no HighGUI call is running.
 */
#include "methodchooser.h"

#include "sizebanddialog.h"
#include "tracksdialog.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

MethodChooser::MethodChooser(QMenuBar *menuBar, QStatusBar *statusBar, QWidget *window,
                             const OutsideHighGui &outsideHighGui)
    : QObject(window)
    , window(window)
    , current(MethodChoice::stored())
{
    QMenu *menu = menuBar->addMenu(tr("&Recognition"));
    // Each method's name goes into the action's data while the menu shows displayName(name);
    // showChoice compares that data with the chosen name to check the right entry.
    detectors = addMethods(menu->addMenu(tr("&Detector")), detectorNames(), &MethodChoice::detector);
    // What each finds, in the status bar as the menu passes over it.
    for (QAction *action : detectors->actions())
        action->setStatusTip(detectorDescription(action->data().toString()));
    trackers = addMethods(menu->addMenu(tr("&Tracker")), trackerNames(), &MethodChoice::tracker);
    QAction *band = menu->addAction(tr("Size &Band…"));
    // The slot only passes the work to outsideHighGui, because the size band dialog runs an event
    // loop of its own.
    connect(band, &QAction::triggered, this, [this, outsideHighGui] { outsideHighGui([this] { chooseSizeBand(); }); });
    menu->addSeparator();
    identities = addSwitch(menu, tr("Follow &Identities"), &MethodChoice::identities);
    identities->setShortcut(QKeySequence(tr("Ctrl+I")));
    QAction *tracks = menu->addAction(tr("Trac&ks…"));
    connect(tracks, &QAction::triggered, this, [this, outsideHighGui] { outsideHighGui([this] { chooseTracks(); }); });
    severalTargets = addSwitch(menu, tr("Several &Targets"), &MethodChoice::severalTargets);
    menu->addSeparator();
    maskView = addSwitch(menu, tr("Show Foreground &Mask"), &MethodChoice::maskView);
    maskView->setShortcut(QKeySequence(tr("Ctrl+M")));

    label = new QLabel(statusBar);
    label->setObjectName("methodStatus");
    // A long message is cut short rather than widening the window.
    label->setMinimumWidth(1);
    statusBar->addPermanentWidget(label);
    showChoice();
}

// One exclusive group of checkable entries, one per name. Picking an entry writes that name,
// through change(), into whichever MethodChoice member `field` points to, so detectors and
// trackers share this code.
QActionGroup *MethodChooser::addMethods(QMenu *menu, const QStringList &names, QString MethodChoice::*field)
{
    auto *group = new QActionGroup(this);
    for (const QString &name : names) {
        QAction *action = menu->addAction(displayName(name));
        action->setCheckable(true);
        action->setData(name);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, name, field] { change([name, field](MethodChoice &choice) { choice.*field = name; }); });
    }
    return group;
}

QAction *MethodChooser::addSwitch(QMenu *menu, const QString &text, bool MethodChoice::*field)
{
    QAction *action = menu->addAction(text);
    action->setCheckable(true);
    // toggled also fires when showChoice calls setChecked; comparing with current keeps that echo
    // from storing the settings again.
    connect(action, &QAction::toggled, this, [this, field](bool on) {
        if (on != current.*field)
            change([on, field](MethodChoice &choice) { choice.*field = on; });
    });
    return action;
}

void MethodChooser::followIdentities()
{
    // For as long as the program runs: a line asks for them, not the user.
    current.identities = true;
    showChoice();
}

void MethodChooser::setChoice(const MethodChoice &choice)
{
    // Replaces the choice without storing it; a later change() still stores only its own edit onto
    // the settings' copy.
    current = choice;
    showChoice();
}

void MethodChooser::chooseSizeBand()
{
    SizeBandDialog dialog(current.band, window);
    // Cancelling leaves both current and the settings untouched.
    if (dialog.exec() == QDialog::Accepted)
        change([band = dialog.band()](MethodChoice &choice) { choice.band = band; });
}

void MethodChooser::chooseTracks()
{
    TracksDialog dialog(current.tracks, window);
    if (dialog.exec() == QDialog::Accepted)
        change([tracks = dialog.parameters()](MethodChoice &choice) { choice.tracks = tracks; });
}

void MethodChooser::change(const std::function<void(MethodChoice &)> &edit)
{
    // The edit runs twice. Example: the command line chose detector A and the settings hold B;
    // picking tracker T stores B with T, while current becomes A with T.
    edit(current);
    // Only what was changed here: a method the command line chose stays out of the settings.
    MethodChoice stored = MethodChoice::stored();
    edit(stored);
    stored.store();
    showChoice();
}

void MethodChooser::showChoice()
{
    // Both groups share this loop; each action is checked when its data equals the name chosen for
    // its own group.
    for (QActionGroup *group : {detectors, trackers})
        for (QAction *action : group->actions())
            action->setChecked(action->data() == (group == detectors ? current.detector : current.tracker));
    maskView->setChecked(current.maskView);
    identities->setChecked(current.identities);
    severalTargets->setChecked(current.severalTargets);
    label->setText(current.summary());
}
