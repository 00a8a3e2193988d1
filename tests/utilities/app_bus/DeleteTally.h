#pragma once

#include <map>
#include <vector>

// Counts how often each tracked object is deleted, and in what order.
struct DeleteTally {
    std::map<int, int> deletes;
    std::vector<int> order;

    int Deletes(int id) const {
        auto it = deletes.find(id);
        return it == deletes.end() ? 0 : it->second;
    }
    int Total() const { return static_cast<int>(order.size()); }
};

// A heap object that reports its own deletion; the virtual destructor is how the queue and the packet free it.
class TrackedItem {
public:
    TrackedItem(int id, DeleteTally* tally) : m_id(id), m_tally(tally) {}
    virtual ~TrackedItem() {
        ++m_tally->deletes[m_id];
        m_tally->order.push_back(m_id);
    }
    int Id() const { return m_id; }

private:
    int m_id;
    DeleteTally* m_tally;
};
