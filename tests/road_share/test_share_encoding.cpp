// The picture of a post is encoded off the main thread: a sharer destroyed before its encoding is
// handed back posts nothing and reports nothing, and the next share of that service posts once.
#include "RoadShareFixture.h"
#include "SharerRecorder.h"

#include <QThreadPool>

namespace {

using roadshare::RoadShare;

TEST_F(RoadShare, ASharerDestroyedWhileItsPictureIsEncodedPostsNothing)
{
    enableAll();
    const fnd::Image picture = panorama(1600, 240);
    const PLVItem item = PLVItem::image(picture, QStringLiteral("Over the bay"));
    for (const roadshare::Service& s : services) {
        SCOPED_TRACE(s.title.toStdString());
        const PLVSharerClass* c = PLVSharerRegistry::classNamed(s.className);
        ASSERT_TRUE(c);
        Recorder gone;
        {
            std::unique_ptr<PLVSharer> sharer(c->sharer());
            sharer->setItem(item);
            sharer->setShareDelegate(&gone);
            sharer->share();
        }
        // Whatever encoding it started is done and waits to be handed over to nobody.
        QThreadPool::globalInstance()->waitForDone();

        Recorder kept;
        std::unique_ptr<PLVSharer> sharer(c->sharer());
        sharer->setItem(item);
        sharer->setShareDelegate(&kept);
        sharer->share();
        ASSERT_TRUE(waitRunning([&] { return !kept.outcomes().isEmpty(); }));
        settle(0.5);
        EXPECT_EQ(kept.outcomes(), QStringList{"finished"});
        EXPECT_EQ(s.posts(), 1);
        EXPECT_TRUE(gone.outcomes().isEmpty()) << gone.outcomes().join("; ").toStdString();
        s.checkPicture(picture.bitmap().size());
    }
    expectNoFaults();
}

} // namespace
