/*
 * Lists a name in one shared list for as long as its animation runs.
 */
#include "ui/NamedAnimation.h"

namespace ui {

namespace {
QStringList& running()
{
    static QStringList names;
    return names;
}
} // namespace

void animateNamed(const QString& animationID, double duration, const std::function<void()>& changes,
                  const std::function<void(const QString&, bool)>& didStop)
{
    running().append(animationID);
    View::animate(duration, changes, [animationID, didStop](bool finished) {
        // Removes a single entry, so two runs of "fade" leave one listed, and does so before
        // didStop reads the list.
        running().removeOne(animationID);
        if (didStop)
            didStop(animationID, finished);
    });
}

QStringList runningAnimationNames() { return running(); }

} // namespace ui
