#pragma once
// Named view animations, as the phone platform's begin/commit pair of animation calls names
// them: a block animation (View::animate, ease in-out) with an identifier. While it runs its
// name is listed by runningAnimationNames(); when it ends, the stop handler gets the name and
// whether it finished.
#include "ui/View.h"

#include <QStringList>
#include <functional>

namespace ui {

void animateNamed(const QString& animationID, double duration, const std::function<void()>& changes,
                  const std::function<void(const QString& animationID, bool finished)>& didStop = {});

// The names of the named animations running now, in the order they began (a name appears once
// per animation of that name).
QStringList runningAnimationNames();

} // namespace ui
