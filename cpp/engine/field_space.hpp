// The Fourier grids and per-thread workspaces of an engine, sized for the
// largest group of fields a call has asked for so far: one field's when the
// engine is made, grown (and then kept) by the first call of more fields.
// The workspace of a pool thread other than the caller's is made (or grown)
// when that thread first asks for it, so that threads no team takes hold
// none.
// Internal to the library; not installed.
#ifndef SPHERCOEF_CPP_ENGINE_FIELD_SPACE_HPP
#define SPHERCOEF_CPP_ENGINE_FIELD_SPACE_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/raw_array.hpp"
#include "owners.hpp"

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
    // The workspace of member `thread` of the pool, made on its first call
    // from that thread: thread 0's is made with the space, the others' on
    // their own threads, side by side (std::bad_alloc when memory runs out),
    // each thread asking only for its own.  (Made on the caller, the eight
    // workspaces of a team at bw 256, 272 KB each, took its first transform
    // 0.8 ms.)
    double *workspace(int thread);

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
    std::int64_t workspaceDoubles_;
    std::vector<Buffer> workspace_;  // one per thread, empty until made
};

}  // namespace sphercoef::detail

#endif
