#pragma once
// The app's canned layer animations. Each factory returns a new animation; the caller names it
// under "name", makes itself the delegate and adds it to the layer under the same key, then
// dispatches animationDidStopFinished on that name.
#include "ui/Animation.h"

#include <memory>

class RVAnimation {
public:
    RVAnimation() = delete;
    using Ptr = std::shared_ptr<ui::Animation>;

    static Ptr shakeAnimation();
    static Ptr pushAnimation();
    static Ptr zoomOutAnimation();
    static Ptr zoomInAnimation();
    static Ptr popoverAnimation();
    static Ptr pushInAnimation();
    static Ptr pushOutAnimation();
    static Ptr fadeInAnimation();
    static Ptr fadeOutAnimation();
    static Ptr fadeInShortAnimation();
    static Ptr fadeOutShortAnimation();
    static Ptr fadeInFadeOutAnimation();
    static Ptr pushInAnimationWithOffset(float offset);
    static Ptr pushOutAnimationWithOffset(float offset);
    static Ptr flashAnimationWithDuration(float duration);
};
