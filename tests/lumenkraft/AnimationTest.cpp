/*
 * Drives the animation manager by hand-fed seconds, with no real clock, and compares item
 * properties with values worked out beforehand. A test creates a named animation, binds tracks to
 * properties of an item, adds keyframes at rising percentages of the animation's length, then
 * calls Tick and reads the item. The first tests try the easing functions and colour values alone.
 * The later ones cover how animations end: by finishing, removal, replacement, or the loss of an
 * animated item, which differ in whether the end values are applied and the finished callback
 * runs.
 */
#include "RecordingItem.h"

#include "lumenkraft/core/LKAnimationManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An item with a colour property, as the primitive items have.
class ColouredItem : public RecordingItem {
public:
    void RegisterProperties(CLKPropertyMap& properties) override
    {
        RecordingItem::RegisterProperties(properties);
        // The property is bound to the member itself, so what a track writes to "color" can be
        // read straight from colour. The base registration comes first and supplies the other
        // properties the tests animate.
        properties.Add("color", CLKPropertyT<LKColor>::NewForMember("color", &colour));
    }
    LKColor colour;
};

// Each call starts at 10, changes by 100 and lasts 2 s; expected is the share of the change. Quad
// in at 1 s gives 0.5 squared, 0.25, so the output is 35. The finished flag is still false at
// exactly 2 s and turns true past it, with the output held at the end value.
TEST(AnimationTest, EasingFunctionsFollowTheirFormulas)
{
    const struct {
        const char* name;
        LKEasingFunction easing;
        float t;
        float expected;
        bool finished;
    } cases[] = {
        { "linear end", EaseLinear, 2.0f, 1.0f, false },
        { "linear past", EaseLinear, 2.001f, 1.0f, true },
        { "linear half", EaseLinear, 1.0f, 0.5f, false },
        { "quad in", EaseQuadIn, 1.0f, 0.25f, false },
        { "quad out", EaseQuadOut, 1.0f, 0.75f, false },
        { "back in", EaseBackIn, 1.0f, -0.0876975f, false },
        { "back in end", EaseBackIn, 2.0f, 1.0f, false },
        { "cubic half", EaseCubicInOut, 1.0f, 0.5f, false },
        { "cubic quarter", EaseCubicInOut, 0.5f, 0.0625f, false },
        { "cubic three quarters", EaseCubicInOut, 1.5f, 0.9375f, false },
        { "cubic past", EaseCubicInOut, 2.5f, 1.0f, true },
    };
    for (const auto& c : cases) {
        float out = 0;
        const bool finished = c.easing(c.t, 10, 100, 2.0f, out);
        EXPECT_NEAR(out, 10 + 100 * c.expected, 1e-3) << c.name;
        EXPECT_EQ(finished, c.finished) << c.name;
    }
}

// With a length of 0, dividing elapsed time by length would give 0/0 at the first of these times,
// so the functions must handle it apart. Here elapsed 0 already counts as finished, unlike a
// normal easing at exactly its length.
TEST(AnimationTest, AnEasingOfNoLengthEndsAtOnceOnItsEndValue)
{
    const struct {
        const char* name;
        LKEasingFunction easing;
    } easings[] = { { "linear", EaseLinear },
                    { "quad in", EaseQuadIn },
                    { "quad out", EaseQuadOut },
                    { "back in", EaseBackIn },
                    { "cubic", EaseCubicInOut } };
    for (const auto& e : easings) {
        for (float elapsed : { 0.0f, 0.5f }) {
            float out = 0;
            EXPECT_TRUE(e.easing(elapsed, 10, 100, 0.0f, out)) << e.name << " at " << elapsed;
            EXPECT_EQ(out, 110.0f) << e.name << " at " << elapsed;
        }
    }
}

TEST(AnimationTest, ColourChannelsMoveOnTheirOwnAndTruncate)
{
    // The constructor takes the end colour and SetStart the beginning. Halfway, alpha is 127.5 and
    // is cut to 127, 0x7F; red is 255 at both ends and stays.
    CLKColorAnimationValue value(LKColor(0xFFFF0000));
    value.SetStart(LKColor(0x00FF0000));
    value.Evaluate(0.5f);
    EXPECT_EQ(value.GetCurrent().value, 0x7FFF0000u);
    value.SetStart(LKColor(0xFF0000FF));
    value.Evaluate(2.0f);
    // Alpha stays, red overshoots past 255 and wraps, blue goes below 0 and wraps.
    EXPECT_EQ(value.GetCurrent().GetRed(), (0 + 2 * 255) % 256);
    EXPECT_EQ(value.GetCurrent().GetBlue(), (255 - 2 * 255) & 0xFF);
    // The products here are far beyond the range of an int. No colour is expected of it; the call
    // just has to come through.
    value.Evaluate(1e30f);
}

class AnimationManagerTest : public ::testing::Test {
protected:
    AnimationManagerTest()
    {
        item.reset(new ColouredItem);
        item->Initialize();
    }

    // The plain-function form of a finished callback. The receiver comes back as an untyped
    // pointer, so it must have been registered as the address of an int.
    static void CountFinished(void* receiver, CLKAnimation*) { ++*static_cast<int*>(receiver); }

    struct Counter {
        void OnFinished(CLKAnimation*) { ++count; }
        int count = 0;
    };

    // Members are destroyed in reverse order, so the item goes before the manager. Tests that end
    // with an animation still running rely on the animation learning that its item is gone.
    CLKAnimationManager manager;
    std::unique_ptr<ColouredItem> item;
};

TEST_F(AnimationManagerTest, KeyframesReachTheirValuesWithEachEasing)
{
    const struct {
        LKEasingFunction easing;
        float atHalf;
    } cases[] = {
        { EaseLinear, 50 }, { EaseQuadIn, 25 }, { EaseQuadOut, 75 }, { EaseCubicInOut, 50 }, { EaseBackIn, -8.76975f },
    };
    for (const auto& c : cases) {
        // The track starts from the value the property has, and the case before left x at 100.
        item->SetProperty("x", 0);
        CLKAnimation* animation = manager.CreateAnimation("move", 2.0f);
        ASSERT_TRUE(animation->AddTrack("x", item.get(), "x", false));
        ASSERT_TRUE(animation->AddFloatKeyframe("x", 100, 100, c.easing));
        Counter finished;
        animation->SetFinishedCallback(&finished, &Counter::OnFinished);
        manager.Tick(1.0f);
        EXPECT_NEAR(item->GetX(), c.atHalf, 1e-3);
        // This brings the elapsed time to exactly the length of 2 s. The animation ends here,
        // although the easing functions by themselves report an end only past that point: x is
        // exactly 100, the callback has run once and the name is free for the next case.
        manager.Tick(1.0f);
        EXPECT_EQ(item->GetX(), 100);
        EXPECT_EQ(finished.count, 1);
        EXPECT_EQ(manager.FindAnimation("move"), nullptr);
    }
}

TEST_F(AnimationManagerTest, AnAnimationStartedInAPassMovesOnlyByTheTimeSinceTheInput)
{
    item->SetProperty("x", 0);
    auto* other = new ColouredItem;
    other->Initialize();
    std::unique_ptr<ColouredItem> otherOwner(other);
    CLKAnimation* running = manager.CreateAnimation("running", 10.0f);
    running->AddTrack("x", other, "x", false);
    running->AddFloatKeyframe("x", 100, 100, EaseLinear);
    manager.Tick(1.0f);
    ASSERT_FLOAT_EQ(other->GetX(), 10);

    // A pass that came 2 s late, whose input started one more animation 0.5 s ago.
    CLKAnimation* started = manager.CreateAnimation("started", 10.0f);
    started->AddTrack("x", item.get(), "x", false);
    started->AddFloatKeyframe("x", 100, 100, EaseLinear);
    // The first argument is the time since the last pass, the second the time since the input. The
    // running animation moves by 2 s, from 10 to 30, and the new one by 0.5 s, to 5.
    manager.Tick(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(other->GetX(), 30);
    EXPECT_FLOAT_EQ(item->GetX(), 5);
    // The second animation is no longer new, so the 0.5 is ignored for it and it moves by the full
    // 2 s, from 5 to 25.
    manager.Tick(2.0f, 0.5f);
    EXPECT_FLOAT_EQ(item->GetX(), 25);

    // No time at all leaves a new one at its start, its tracks unfinished.
    manager.RemoveAnimation("started");
    // Removing "started" by name put x at its end value of 100, so it is set back before the next
    // animation takes its start from it.
    item->SetProperty("x", 0);
    CLKAnimation* still = manager.CreateAnimation("still", 10.0f);
    still->AddTrack("x", item.get(), "x", false);
    still->AddFloatKeyframe("x", 100, 100, EaseLinear);
    manager.Tick(1.0f, 0.0f);
    EXPECT_EQ(item->GetX(), 0);
    // The pass before used up the newness without moving anything, so this one counts in full: 1 s
    // of 10 s is 10.
    manager.Tick(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(item->GetX(), 10);
    // The item of "running" is a local of this test and is destroyed before the manager, so the
    // animations are dropped first.
    manager.RemoveAll();
}

TEST_F(AnimationManagerTest, AJumpOverAKeyframeAppliesItsEndFirst)
{
    Journal journal;
    item->SetProperty("x", 0);
    CLKAnimation* animation = manager.CreateAnimation("steps", 10.0f);
    animation->AddTrack("x", item.get(), "x", true);
    animation->AddFloatKeyframe("x", 50, 40, EaseLinear);
    animation->AddFloatKeyframe("x", 100, 80, EaseLinear);
    auto* keyframes = animation->GetTrackKeyframes("x");
    ASSERT_EQ(keyframes->size(), 2u);
    // A keyframe begins where the one before it on the track ends, so the second covers 50 to 100
    // percent.
    EXPECT_EQ((*keyframes)[1]->GetStartPercent(), 50);

    manager.Tick(1.0f);
    EXPECT_FLOAT_EQ(item->GetX(), 8);
    // From 10 to 90 percent in one step, past the boundary at 50. The first keyframe's end, 40,
    // must be applied before the second takes its start: 40 + 40 * 0.8 = 72. Starting from the 8
    // of the last pass would give 65.6.
    manager.Tick(8.0f);
    EXPECT_TRUE((*keyframes)[0]->IsEndReached());
    EXPECT_FLOAT_EQ(item->GetX(), 72);
}

// A refused call returns false and leaves the track as it was. Refused are a track name already
// taken, even for another property, an unknown track, a keyframe at 0 percent, a colour on a
// number track, and a keyframe placed before one already there.
TEST_F(AnimationManagerTest, KeyframesThatDoNotFitAreRefused)
{
    CLKAnimation* animation = manager.CreateAnimation("a", 1.0f);
    EXPECT_TRUE(animation->AddTrack("t", item.get(), "x", false));
    EXPECT_FALSE(animation->AddTrack("t", item.get(), "y", false));
    EXPECT_FALSE(animation->AddFloatKeyframe("none", 50, 1, EaseLinear));
    EXPECT_FALSE(animation->AddFloatKeyframe("t", 0, 1, EaseLinear));
    EXPECT_TRUE(animation->AddFloatKeyframe("t", 20, 1, EaseLinear));
    EXPECT_FALSE(animation->AddColorKeyframe("t", 40, LKColor(1), EaseLinear));
    // A wait of 10 is accepted after a keyframe at 20, while a float keyframe at 10 is refused
    // just below.
    EXPECT_TRUE(animation->AddWait("t", 10));
    EXPECT_FALSE(animation->AddFloatKeyframe("t", 10, 2, EaseLinear));
    EXPECT_TRUE(animation->AddFloatKeyframe("t", 60, 2, EaseLinear));
    // The keyframes at 20 and 60 and the wait between them; the refused ones left nothing behind.
    EXPECT_EQ(animation->GetTrackKeyframes("t")->size(), 3u);
    EXPECT_EQ(animation->GetTrackKeyframes("missing"), nullptr);
}

TEST_F(AnimationManagerTest, ColourTracksAndWaitsHoldTheirValues)
{
    item->colour = LKColor(0x00FF0000);
    CLKAnimation* animation = manager.CreateAnimation("fade", 4.0f);
    animation->AddTrack("c", item.get(), "color", false);
    animation->AddWait("c", 50);
    animation->AddColorKeyframe("c", 100, LKColor(0xFFFF0000), EaseLinear);
    // One second of four is 25 percent, inside the wait that lasts to 50, so the colour must not
    // move yet.
    manager.Tick(1.0f);
    EXPECT_EQ(item->colour.value, 0x00FF0000u);
    item->colour = LKColor(0x00FF0000);
    // Now at 75 percent, which is halfway through the colour keyframe from 50 to 100: alpha is
    // 127.5, cut to 0x7F.
    manager.Tick(2.0f);
    EXPECT_EQ(item->colour.value, 0x7FFF0000u);
    manager.Tick(1.0f);
    EXPECT_EQ(item->colour.value, 0xFFFF0000u);
}

TEST_F(AnimationManagerTest, RemovalFromAFinishedDelegateWaitsForTheTickToEnd)
{
    struct Context {
        CLKAnimationManager* manager;
        bool sawOther = false;
    } context { &manager };
    // An animation of no length and without tracks finishes in the first pass. The tests use it to
    // run code from inside a tick.
    CLKAnimation* first = manager.CreateAnimation("a", 0.0f);
    // The lambda captures nothing, so that it converts to a plain function pointer; what it needs
    // comes through the receiver.
    first->SetFinishedCallback({ &context, [](void* receiver, CLKAnimation*) {
                                    auto* self = static_cast<Context*>(receiver);
                                    self->manager->RemoveAnimation("b");
                                    self->sawOther = self->manager->FindAnimation("b") != nullptr;
                                } });
    CLKAnimation* second = manager.CreateAnimation("b", 10.0f);
    second->AddTrack("x", item.get(), "x", false);
    second->AddFloatKeyframe("x", 100, 50, EaseLinear);
    manager.Tick(1.0f);
    // Inside the callback the removed animation can still be found, because the tick is still at
    // work on the animations. It is gone once Tick returns.
    EXPECT_TRUE(context.sawOther);
    EXPECT_EQ(manager.FindAnimation("b"), nullptr);
    // Removed by name: stopped at its end values.
    EXPECT_EQ(item->GetX(), 50);
}

TEST_F(AnimationManagerTest, AnAnimationRemovedAndCreatedAgainInOneTickRunsOn)
{
    struct Context {
        CLKAnimationManager* manager;
        ColouredItem* item;
        Counter removed;
    } context { &manager, item.get(), {} };
    CLKAnimation* old = manager.CreateAnimation("b", 10.0f);
    old->AddTrack("x", item.get(), "x", false);
    old->AddFloatKeyframe("x", 100, 50, EaseLinear);
    old->SetFinishedCallback(&context.removed, &Counter::OnFinished);
    CLKAnimation* first = manager.CreateAnimation("a", 0.0f);
    first->SetFinishedCallback({ &context, [](void* receiver, CLKAnimation*) {
                                    auto* self = static_cast<Context*>(receiver);
                                    self->manager->RemoveAnimation("b");
                                    // The old "b" is still waiting to be dropped when this one
                                    // takes its name. The clearing up at the end of the tick must
                                    // go by the animation and not by the name, or it would take
                                    // the new one too.
                                    CLKAnimation* again = self->manager->CreateAnimation("b", 10.0f);
                                    again->AddTrack("y", self->item, "y", false);
                                    again->AddFloatKeyframe("y", 100, 100, EaseLinear);
                                } });
    manager.Tick(1.0f);
    // The old one ended as removed ones do, at its end values and unheard; the new one lives on.
    EXPECT_EQ(item->GetX(), 50);
    EXPECT_EQ(context.removed.count, 0);
    ASSERT_NE(manager.FindAnimation("b"), nullptr);
    // The start is sampled here, so the check does not depend on whether the new animation already
    // moved in the tick that created it. Five of its ten seconds then add 50.
    const float y = item->GetY();
    manager.Tick(5.0f);
    EXPECT_FLOAT_EQ(item->GetY() - y, 50);
}

TEST_F(AnimationManagerTest, AReplacedAnimationEndsAtItsEndValuesAndItsCallbackRuns)
{
    CLKAnimation* old = manager.CreateAnimation("a", 10.0f);
    old->AddTrack("x", item.get(), "x", false);
    old->AddFloatKeyframe("x", 100, 100, EaseLinear);
    Counter waiting;
    old->SetFinishedCallback(&waiting, &Counter::OnFinished);
    manager.Tick(1.0f);
    // Creating an animation under a name in use ends the old one before the call returns: x jumps
    // from 10 to 100 and its callback runs. This differs from RemoveAnimation, which applies the
    // end values but stays silent. The old pointer must not be used after this line.
    CLKAnimation* replacement = manager.CreateAnimation("a", 10.0f);
    EXPECT_EQ(waiting.count, 1);
    EXPECT_EQ(item->GetX(), 100);
    replacement->AddTrack("y", item.get(), "y", false);
    replacement->AddFloatKeyframe("y", 100, 100, EaseLinear);
    manager.Tick(5.0f);
    EXPECT_EQ(item->GetY(), 50);
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(waiting.count, 1);
}

TEST_F(AnimationManagerTest, ACallbackThatRestartsItsReplacedAnimationGivesWayToTheReplacement)
{
    struct Looper {
        void OnFinished(CLKAnimation*)
        {
            ++count;
            // This runs inside the outer CreateAnimation that is replacing "pulse", and asks for
            // the same name again. If ending this newcomer called back as well, each call would
            // start another and the two would not come to rest.
            manager->CreateAnimation("pulse", 1.0f)->SetFinishedCallback(this, &Looper::OnFinished);
        }
        CLKAnimationManager* manager = nullptr;
        int count = 0;
    } looper;
    looper.manager = &manager;
    manager.CreateAnimation("pulse", 1.0f)->SetFinishedCallback(&looper, &Looper::OnFinished);
    // The outer call wins: the animation the callback made is dropped without its own callback, so
    // the count stays at 1 and the pointer returned here is the one found under the name.
    CLKAnimation* replacement = manager.CreateAnimation("pulse", 5.0f);
    EXPECT_EQ(looper.count, 1);
    EXPECT_EQ(manager.FindAnimation("pulse"), replacement);
    EXPECT_EQ(manager.GetCount(), 1);
}

TEST_F(AnimationManagerTest, DestroyingAnAnimatedItemDropsItsAnimationWithoutTheDelegate)
{
    CLKAnimation* animation = manager.CreateAnimation("a", 10.0f);
    // Held by a plain pointer because the test destroys it in the middle of the animation.
    auto* other = new ColouredItem;
    other->Initialize();
    animation->AddTrack("x", item.get(), "x", false);
    animation->AddTrack("y", other, "y", false);
    animation->AddFloatKeyframe("x", 100, 100, EaseLinear);
    int finished = 0;
    animation->SetFinishedCallback({ &finished, &CountFinished });
    manager.Tick(1.0f);
    delete other;
    // Losing one item abandons the whole animation, also the track on the surviving item. The
    // pointer can still be asked here because the animation is dropped in the next pass.
    EXPECT_TRUE(animation->IsAbandoned());
    // Long past the 10 s length, yet x stays at the 10 it had after the first second and the
    // callback is not run: an abandoned animation is dropped, not finished.
    manager.Tick(100.0f);
    EXPECT_EQ(manager.FindAnimation("a"), nullptr);
    EXPECT_EQ(finished, 0);
    EXPECT_FLOAT_EQ(item->GetX(), 10);
    // The surviving item no longer points at the animation.
    item.reset();
}

TEST_F(AnimationManagerTest, RemoveAllDropsEverythingQuietly)
{
    CLKAnimation* animation = manager.CreateAnimation("a", 10.0f);
    animation->AddTrack("x", item.get(), "x", false);
    animation->AddFloatKeyframe("x", 100, 100, EaseLinear);
    // Unlike removal by name, this leaves the item where it is, at 0 and not at the end value of
    // 100.
    manager.RemoveAll();
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_EQ(item->GetX(), 0);
    // The item goes after its animation here, so it must not reach back to it while being
    // destroyed.
    item.reset();
}

// Two owners' animations of one name, as two instances of an item type start them: each finds, removes and hears
// only its own, and each keeps watching the items it animates while the other goes.
TEST_F(AnimationManagerTest, OwnersThatShareANameStartFindAndRemoveOnlyTheirOwn)
{
    // The owners are told apart by address; the values of these two do not matter.
    const int mine = 0;
    const int theirs = 0;
    Counter mineDone;
    Counter theirsDone;
    auto* shared = new ColouredItem;
    shared->Initialize();
    const auto start = [&](const void* owner, Counter& done, const char* property) {
        CLKAnimation* animation = manager.CreateAnimation("move", 10.0f, owner);
        animation->AddTrack(property, item.get(), property, false);
        animation->AddFloatKeyframe(property, 100, 100, EaseLinear);
        // Both animations run a track on the same property of the same item, so both watch that
        // item for its end.
        animation->AddTrack("opacity", shared, "opacity", false);
        animation->AddFloatKeyframe("opacity", 100, 0, EaseLinear);
        animation->SetFinishedCallback(&done, &Counter::OnFinished);
        return animation;
    };
    CLKAnimation* myMove = start(&mine, mineDone, "x");
    CLKAnimation* theirMove = start(&theirs, theirsDone, "y");
    EXPECT_NE(myMove, theirMove);
    EXPECT_EQ(manager.FindAnimation("move", &mine), myMove);
    EXPECT_EQ(manager.FindAnimation("move", &theirs), theirMove);
    // Asking without an owner does not match animations that have one. IsAnyRunning, in contrast,
    // looks across the owners.
    EXPECT_EQ(manager.FindAnimation("move"), nullptr);
    EXPECT_TRUE(manager.IsAnyRunning("move"));

    manager.Tick(1.0f);
    // The other owner's y goes to its end of 100, while mine stays at the 10 it reached after one
    // second.
    manager.RemoveAnimation("move", &theirs);
    EXPECT_EQ(item->GetY(), 100);
    EXPECT_FLOAT_EQ(item->GetX(), 10);
    EXPECT_EQ(manager.FindAnimation("move", &mine), myMove);

    // The item both animated goes: mine hears of it, though theirs stopped watching it.
    delete shared;
    EXPECT_TRUE(myMove->IsAbandoned());
    // Long enough for my animation to have finished had it not been abandoned. It is dropped
    // without its callback, and the removed one stayed silent too.
    manager.Tick(20.0f);
    EXPECT_FALSE(manager.IsAnyRunning("move"));
    EXPECT_EQ(mineDone.count, 0);
    EXPECT_EQ(theirsDone.count, 0);
}

// An owner that goes in another animation's callback removes its own animations on the way: in the rest of that
// tick they do not call it back.
TEST_F(AnimationManagerTest, AnAnimationRemovedDuringATickDoesNotCallItsOwnerBack)
{
    CLKAnimation* first = manager.CreateAnimation("a", 1.0f);
    first->SetFinishedCallback({ &manager, [](void* receiver, CLKAnimation*) {
                                    static_cast<CLKAnimationManager*>(receiver)->RemoveAnimation("b");
                                } });
    CLKAnimation* second = manager.CreateAnimation("b", 2.0f);
    second->AddTrack("x", item.get(), "x", false);
    second->AddWait("x", 50);
    second->AddFloatKeyframe("x", 100, 50, EaseLinear);
    Counter removed;
    second->SetFinishedCallback(&removed, &Counter::OnFinished);
    manager.Tick(0.5f);
    // The elapsed time is now 2.5 s, so both animations, of 1 s and 2 s, are due in this same
    // pass. Without the removal, "b" would have finished and called back here.
    manager.Tick(2.0f);
    EXPECT_EQ(removed.count, 0);
    EXPECT_EQ(manager.FindAnimation("b"), nullptr);
    // Removal puts it at its end.
    EXPECT_EQ(item->GetX(), 50);
}

}  // namespace

namespace {

TEST(AnimationDelegateTest, AReceiverWithoutAFunctionIsNotCalled)
{
    CLKAnimationManager manager;
    int receiver = 0;
    LKAnimationFinishedDelegate onlyReceiver;
    // The receiver is set and the function left out, so a check of the receiver alone would lead
    // to a call through an empty function pointer. The animation still has to end and leave the
    // manager.
    onlyReceiver.receiver = &receiver;
    manager.CreateAnimation("a", 0.0f)->SetFinishedCallback(onlyReceiver);
    manager.Tick(0.1f);
    EXPECT_EQ(manager.GetCount(), 0);
}

}  // namespace
