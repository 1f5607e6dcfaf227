// The Fourier grids and per-thread workspaces of an engine, sized for the
// largest group of fields a call has asked for so far: one field's when the
// engine is made, grown (and then kept) by the first call of more fields.
// The workspaces of pool threads other than the caller's are made (or
// grown) for the first team that takes them, so that threads no team takes
// hold none.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_FIELD_SPACE_HPP
#define SPHERCOEF_CPP_ENGINE_FIELD_SPACE_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/raw_array.hpp"

namespace sphercoef::detail {

class FieldSpace {
public:
    // One field's grid (fourier_doubles(bw)) and the workspaces of `threads`
    // threads, `workspaceDoubles` each; with zeroRowBw, row bw of every grid's real and
    // imaginary planes (frequency bw, which no order writes) is zero.
    FieldSpace(int bw, int threads, std::int64_t workspaceDoubles, bool zeroRowBw);

    // The fields a group may hold.
    int fields() const noexcept { return static_cast<int>(grids_.size()); }
    // The Fourier grids of fields 0..fields()-1.
    double *const *grids() noexcept { return pointers_.data(); }
    // Makes the workspaces of members 0..members-1 of the next jobs' team
    // that are not made (or are too small), on the calling thread and left
    // as they come: their threads zero them, side by side, when they first
    // ask for them (zeroed on the caller, the eight workspaces of a team at
    // bw 256, 272 KB each, took its first transform 0.8 ms).  std::bad_alloc
    // when memory runs out, before the jobs; the workspaces made so far
    // stay.
    void hold_workspaces(int members);

    // The workspace of member `thread` of a team that hold_workspaces made
    // room for, zero when that thread first asks for it; each thread asks
    // only for its own.
    double *workspace(int thread) noexcept;

    // Makes room for groups of `fields` fields whose workspaces need
    // `workspaceDoubles` each; keeps what is there when it already has the
    // room.  std::bad_alloc leaves the space as it was.
    void hold(int fields, std::int64_t workspaceDoubles);

    // The bytes of the grids and of the workspaces made so far.
    std::size_t bytes() const noexcept;

private:
    RawArray new_grid() const;

    int bw_;
    bool zeroRowBw_;
    std::vector<RawArray> grids_;
    std::vector<double *> pointers_;  // grids_[f].data.get()
    // A thread's workspace: made by hold_workspaces, zeroed by its thread.
    struct Workspace {
        RawArray values;
        std::int64_t doubles = 0;
        bool zeroed = false;
    };
    std::int64_t workspaceDoubles_;
    std::vector<Workspace> workspace_;  // one per thread, empty until made
};

}  // namespace sphercoef::detail

#endif
