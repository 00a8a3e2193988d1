/*
 * Declares three playlist-driven carousels over one base. The base does the index arithmetic on
 * the playlist, declares how asset slots are made and loaded, and remembers which entry each slot
 * last took. The derived controls tell it which slot is current and list the slots they hold. The
 * slider holds three slots, for the current, previous and next slides, while the slideshow and the
 * tabbed control hold a current one and a buffer. All three refresh themselves when an overlay
 * goes away.
 */
#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CLKAnimation;
class CLKBaseItem;
struct LKEventArgument;

namespace Exp56 {

class CAssetController;
class CTabController;

// What the three carousels share: playlist indices and asset slots built from the playlist.
class CCarouselControl : public CBaseExperienceControl {
public:
    void OnEvent(const std::string& eventName, void* data) override;
    void OnActionPressed(const std::string& actionId, const CExperienceAsset& asset, const LKRect& itemFrame) override;

    CLKBaseItem* GetRootItem() const { return m_rootItem; }

protected:
    // The category pointer is kept, not the text, so it must outlive the control; the derived
    // constructors pass string literals.
    explicit CCarouselControl(const char* category)
        : m_category(category)
    {}
    ~CCarouselControl() override;

    // Read from the playlist at each call, so the range behind Next and Previous follows a
    // playlist that changes. The cast keeps the arithmetic signed.
    int Count() const { return static_cast<int>(GetPlaylistItems().size()); }
    // Wraps at the end: with three entries, Next(2) is 3 % 3 = 0. An empty playlist also gives 0,
    // which avoids a division by zero, so a result of 0 does not prove that entry 0 exists.
    int Next(int index) const { return Count() == 0 ? 0 : (index + 1) % Count(); }
    // Zero has its own case because -1 % 3 is -1 in C++, not 2; with three entries Previous(0) is
    // 2. Only zero is wrapped, so the index passed in must already lie within the playlist.
    int Previous(int index) const { return Count() == 0 ? 0 : (index == 0 ? Count() - 1 : index - 1); }
    // The control's name goes in front, so two controls with different names can run the same kind
    // of animation without sharing a name.
    std::string AnimationName(const char* kind) const { return GetName() + "_" + kind; }
    // A new "Asset" item of that size with its controller named and owned by this control; null when the
    // package has none.
    CAssetController* NewSlot(const std::string& itemId, float width, float height);
    void Load(CAssetController* slot, int index);
    // Builds each slot's entry again, in the language now chosen.
    void RelabelSlots();
    // The handler is typed on this base class, so a derived class has to static_cast its own
    // member function to pass it. That is valid only when the object really is of that derived
    // class.
    void ConnectExpiry(CAssetController* slot, void (CCarouselControl::*handler)(CLKBaseItem*, const LKEventArgument&));
    void DisconnectExpiry(CAssetController* slot);
    // May be null, since the derived controls return a pointer that starts as null. Like AllSlots
    // it is pure virtual, so the base destructor cannot rely on it: the derived part is already
    // gone by then.
    virtual CAssetController* CurrentSlot() const = 0;
    // Every slot the control holds: a slot pressed as a slide or fade began is no longer the current one when
    // its action closes.
    virtual std::vector<CAssetController*> AllSlots() const = 0;
    void AttachRoot(const char* id);
    // Hands a touched action button to the experience's driver.
    virtual void RequestAction(const std::string& actionId, const CExperienceAsset& asset, const LKRect& itemFrame);

    const char* m_category;
    CLKBaseItem* m_rootItem = nullptr;
    // The playlist entry each slot was last loaded with.
    std::map<const CAssetController*, int> m_slotEntries;
};

class CSliderControl : public CCarouselControl {
public:
    CSliderControl()
        : CCarouselControl("SliderControl")
    {}
    ~CSliderControl() override;

    void Build() override;
    void OnTimerElapsed() override;
    void Show() override;
    void Hide() override;
    void OnOverlayShown() override;
    void OnOverlayHidden() override { Refresh(); }
    void SetOverlayActive(bool active) override;

    bool IsSliding() const;
    int GetCurrentIndex() const { return m_currentIndex; }
    CAssetController* GetCurrentSlide() const { return m_currentSlide; }
    CAssetController* GetPreviousSlide() const { return m_previousSlide; }
    CAssetController* GetNextSlide() const { return m_nextSlide; }
    CLKBaseItem* GetLeftNavLayer() const { return m_leftNavLayer; }
    CLKBaseItem* GetRightNavLayer() const { return m_rightNavLayer; }

private:
    CAssetController* CurrentSlot() const override { return m_currentSlide; }
    std::vector<CAssetController*> AllSlots() const override
    {
        // Built anew at each call from the three pointers, all null at first, so a caller has to
        // check each element.
        return { m_currentSlide, m_previousSlide, m_nextSlide };
    }
    void OnCurrentExpired(CLKBaseItem*, const LKEventArgument&);
    void OnLeftArrow(CLKBaseItem*, const LKEventArgument&);
    void OnRightArrow(CLKBaseItem*, const LKEventArgument&);
    void SlideForward();
    void SlideBackward();
    // Its parameters carry what can differ between the two directions: the kind, the slot coming
    // in and the target of the current one.
    void Slide(const char* kind, CAssetController* incoming, float currentTarget);
    void OnSlideFinished(CLKAnimation* animation);
    // These two have the signature of an item event handler; the versions without arguments below
    // can be called directly.
    void OnSlideForwardComplete(CLKBaseItem*, const LKEventArgument&);
    void OnSlideBackwardComplete(CLKBaseItem*, const LKEventArgument&);
    void SlideForwardComplete();
    void SlideBackwardComplete();
    CLKBaseItem* NavLayer(bool left);

    CLKBaseItem* m_slideClip = nullptr;
    CAssetController* m_currentSlide = nullptr;
    CAssetController* m_previousSlide = nullptr;
    CAssetController* m_nextSlide = nullptr;
    CLKBaseItem* m_leftNavLayer = nullptr;
    CLKBaseItem* m_rightNavLayer = nullptr;
    int m_currentIndex = 0;
};

class CSlideshowControl : public CCarouselControl {
public:
    CSlideshowControl()
        : CCarouselControl("SlideshowControl")
    {}
    ~CSlideshowControl() override;

    void Build() override;
    void OnTimerElapsed() override;
    void Show() override;
    void Hide() override;
    void OnOverlayShown() override;
    void OnOverlayHidden() override { Refresh(); }
    void SetOverlayActive(bool active) override;

    unsigned GetCurrentIndex() const { return m_currentIndex; }
    CAssetController* GetCurrentSlide() const { return m_currentSlide; }
    CAssetController* GetBufferSlide() const { return m_bufferSlide; }

private:
    CAssetController* CurrentSlot() const override { return m_currentSlide; }
    std::vector<CAssetController*> AllSlots() const override { return { m_currentSlide, m_bufferSlide }; }
    void OnCurrentExpired(CLKBaseItem*, const LKEventArgument&);

    CLKBaseItem* m_assetClip = nullptr;
    CAssetController* m_currentSlide = nullptr;
    CAssetController* m_bufferSlide = nullptr;
    // Unsigned, whereas Next and Previous work in int, so the index is converted on the way in and
    // out. Both return a value of 0 or more when given an index inside the playlist.
    unsigned m_currentIndex = 0;
};

// A new control starts as Empty. The values are fixed and the underlying type is 32 bits wide, so
// reordering the names must not renumber them.
enum class TabbedControlState : int32_t { Empty = 0, Idle = 1, Transitioning = 2 };

class CTabbedControl : public CCarouselControl {
public:
    CTabbedControl()
        : CCarouselControl("TabbedControl")
    {}
    ~CTabbedControl() override;

    void Build() override;
    void OnTimerElapsed() override;
    void Show() override;
    void Hide() override;
    void OnOverlayShown() override;
    void OnOverlayHidden() override { Refresh(); }

    void SelectTab(int index);
    TabbedControlState GetState() const { return m_tabbedState; }
    int GetSelectedIndex() const { return m_selectedIndex; }
    CAssetController* GetCurrentAsset() const { return m_currentAsset; }
    CAssetController* GetBufferAsset() const { return m_bufferAsset; }
    // Gives a reference to the live list, not a copy, so a caller that loops over it must not
    // cause tabs to be added or removed meanwhile.
    const std::vector<CTabController*>& GetTabs() const { return m_tabs; }
    CLKBaseItem* GetPlaylistEmptyItem() const { return m_playlistEmptyItem; }
    float GetTabWidth() const { return m_tabWidth; }
    float GetTabHeight() const { return m_tabHeight; }
    // Items of the control's tree, whether attached or held aside: what it owns.
    int CountOwnedItems() const;

private:
    CAssetController* CurrentSlot() const override { return m_currentAsset; }
    std::vector<CAssetController*> AllSlots() const override { return { m_currentAsset, m_bufferAsset }; }
    CAssetController* NewTabbedSlot(int index);
    void ReplaceBuffer(int index);
    void OnCurrentExpired(CLKBaseItem*, const LKEventArgument&);
    void OnTabSelected(CLKBaseItem* sender, const LKEventArgument&);
    void OnFadeFinished(CLKAnimation*);
    // Both opacities where the fade ends, then the change as the fade's end makes it.
    void FinishFadeNow();

    CLKBaseItem* m_tabClip = nullptr;
    CLKBaseItem* m_mainDisplayArea = nullptr;
    CLKBaseItem* m_tabArea = nullptr;
    CAssetController* m_currentAsset = nullptr;
    CLKBaseItem* m_containerA = nullptr;
    CAssetController* m_bufferAsset = nullptr;
    CLKBaseItem* m_containerB = nullptr;
    std::vector<CTabController*> m_tabs;
    CLKBaseItem* m_playlistEmptyItem = nullptr;
    // Zero before any tab exists too, so this alone does not show that a tab is selected; the
    // state or the tab list has to be consulted.
    int m_selectedIndex = 0;
    TabbedControlState m_tabbedState = TabbedControlState::Empty;
    float m_tabWidth = 0;
    float m_tabHeight = 0;
};

}  // namespace Exp56
