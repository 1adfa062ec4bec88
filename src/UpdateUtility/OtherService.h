#pragma once
// The other notice (c=other): the update notice's answer, alert and page, at the end of the chain.
// Its "Skip", its failures and the closing of its page end the chain; it does not answer the
// page's didClickCancel.
#include "UpdateUtility.h"

class OtherService : public UpdateNoticeBase {
    Q_OBJECT
public:
    static constexpr const char* kCheckTimesKey = "OtherService_Key_Current_CheckTimes";
    static void initAndCheckUpdateWithUpdateURL(const QString& url, ui::ViewController* root);
    static OtherService* shareOtherService();

    bool answersDidClickCancel() const override { return false; }

protected:
    void next() override {}

private:
    OtherService();
};
