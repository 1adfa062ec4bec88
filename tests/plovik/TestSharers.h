#pragma once
// Sharer classes of the tests: a service that needs a login and a connection and whose sending
// ends, a moment later, in the outcome the test scripts; one that asks for the login itself; the
// Tumblr sharer stands for a service with its own login rows.
#include "PLV.h"
#include "PLVSharer.h"
#include "Tumblr/PLVTumblr.h"
#include "foundation/Clock.h"

enum class Outcome { Finish, Fail, Relogin, Cancel, Nothing };

class PLVTestService : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVTestService)
public:
    explicit PLVTestService(QObject* parent = nullptr) : PLVSharer(parent) {}
    Outcome outcome = Outcome::Finish;
    int sends = 0;
    static constexpr double kSendTime = 1.0; // the service answers after this long

    bool send() override
    {
        ++sends;
        if (!validateItem()) {
            sendDidFailWithError(lastError());
            return false;
        }
        sendDidStart();
        fnd::Clock::schedule(kSendTime, this, [this] {
            switch (outcome) {
            case Outcome::Finish: sendDidFinish(); break;
            case Outcome::Fail: sendDidFailWithError(PLV::error("The service said no")); break;
            case Outcome::Relogin: sendDidFailShouldRelogin(); break;
            case Outcome::Cancel: sendDidCancel(); break;
            case Outcome::Nothing: break;
            }
        });
        return true;
    }
};

class PLVLoginFirst : public PLVTestService {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVLoginFirst)
public:
    using PLVTestService::PLVTestService;
    int validations = 0;
    // Accepts any values and finishes the login once they are kept (a refused store has
    // reported the failure).
    void authorizationFormValidate(PLVFormController* form) override
    {
        ++validations;
        form->saveForm();
        if (isAuthorized())
            authorizDidFinish();
    }
};

class PLVOfflineCapable : public PLVTestService {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVOfflineCapable)
public:
    using PLVTestService::PLVTestService;
};

class PLVNoRows : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVNoRows)
public:
    using PLVSharer::PLVSharer;
};
