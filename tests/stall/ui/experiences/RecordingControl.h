/*
 * Stands in for a real control in tests that check which calls were made and in what order across
 * several controls. The overrides append to one shared journal, down to the destructor, except the
 * animation query, which only answers.
 */
#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"

#include <set>
#include <string>
#include <vector>

// A control that writes each call it gets into a journal shared with its peers, as "<name> <call>".
class RecordingControl : public CBaseExperienceControl {
public:
    explicit RecordingControl(std::vector<std::string>& journal, std::set<std::string> unfinished = {})
        : m_journal(journal)
        , m_unfinished(std::move(unfinished))
    {}
    ~RecordingControl() override { Note("deleted"); }

    void PlayAnimation(const std::string& name) override { Note("play " + name); }
    // A name outside the unfinished set counts as finished, so with the default empty set every
    // animation is reported as done.
    bool IsAnimationFinished(const std::string& name) override { return m_unfinished.count(name) == 0; }
    void Build() override { Note("build"); }
    void OnTimerElapsed() override { Note("timer"); }
    void Show() override { Note("show"); }
    void Hide() override { Note("hide"); }
    void Refresh() override { Note("refresh"); }
    void OnOverlayShown() override { Note("overlay shown"); }
    void OnOverlayHidden() override { Note("overlay hidden"); }
    void OnEvent(const std::string& eventName, void*) override { Note("event " + eventName); }
    void SetOverlayActive(bool active) override { Note(active ? "overlay active" : "overlay inactive"); }

private:
    void Note(const std::string& call) { m_journal.push_back(GetName() + " " + call); }

    // Held by reference, so the journal must outlive the control, whose destructor still writes to
    // it.
    std::vector<std::string>& m_journal;
    std::set<std::string> m_unfinished;
};
