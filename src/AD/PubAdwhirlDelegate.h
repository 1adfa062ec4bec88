#pragma once
// Adopted by a screen that hosts the ad banner: told each time an ad has arrived.
class PubAdwhirlDelegate {
public:
    virtual ~PubAdwhirlDelegate() = default;
    virtual void didReceiveAdView() {}
};
