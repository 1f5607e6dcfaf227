/*
 * Keeps the memory a transform works in: one Fourier grid per field and one workspace per thread.
 * hold() comes first and raises the sizes, hold_workspaces() then allocates for the team on the
 * calling thread, and each thread fetches its own array with workspace() inside a job. Allocation
 * is thus over before the jobs start, while zeroing is left to the thread that uses the memory.
 */
#include "engine/field_space.hpp"

#include <algorithm>

#include "engine/layout.hpp"

namespace sphercoef::detail {

FieldSpace::FieldSpace(int bw, int threads, std::int64_t workspaceDoubles, bool zeroRowBw)
    : bw_(bw), zeroRowBw_(zeroRowBw), workspaceDoubles_(workspaceDoubles),
      workspace_(static_cast<std::size_t>(threads))
{
    hold_workspaces(1);
    workspace(0);
    grids_.push_back(new_grid());
    pointers_.push_back(grids_.back().data.get());
}

RawArray FieldSpace::new_grid() const
{
    // The longitude step writes it by columns, every member of a team in
    // every page.
    RawArray grid(fourier_doubles(bw_), static_cast<int>(workspace_.size()), FirstWrite::all_over);
    // Row bw starts bw * n doubles into each plane: for bw = 4 and n = 8, at double 32 of the real
    // plane and double 96 of the whole grid.
    if (zeroRowBw_) {
        const std::int64_t n = 2 * bw_;
        for (double *plane : {grid.data.get(), grid.data.get() + n * n})
            std::fill_n(plane + bw_ * n, n, 0.0);
    }
    return grid;
}

void FieldSpace::hold_workspaces(int members)
{
    for (int t = 0; t < members; ++t) {
        Workspace &w = workspace_[t];
        if (w.doubles >= workspaceDoubles_) continue;
        w.values = RawArray(workspaceDoubles_);
        w.doubles = workspaceDoubles_;
        w.zeroed = false;
    }
}

double *FieldSpace::workspace(int thread) noexcept
{
    Workspace &w = workspace_[thread];
    if (!w.zeroed) {
        std::fill_n(w.values.data.get(), w.doubles, 0.0);
        w.zeroed = true;
    }
    return w.values.data.get();
}

void FieldSpace::hold(int fields, std::int64_t workspaceDoubles)
{
    // The field count alone decides, so workspaceDoubles must not be larger for a count already
    // held.
    if (fields <= this->fields()) return;
    // The caller's workspace grown first; the others by hold_workspaces.
    RawArray wider;
    if (workspaceDoubles > workspaceDoubles_) wider = RawArray(workspaceDoubles);
    std::vector<RawArray> more;
    for (int f = this->fields(); f < fields; ++f) more.push_back(new_grid());
    grids_.reserve(fields);
    pointers_.reserve(fields);
    // Nothing below allocates: the space changes only once every array is made.
    for (RawArray &grid : more) {
        pointers_.push_back(grid.data.get());
        grids_.push_back(std::move(grid));
    }
    if (wider.data) {
        workspace_[0] = {std::move(wider), workspaceDoubles, false};
        // With the size raised, the other threads' arrays count as too small and the next
        // hold_workspaces replaces them.
        workspaceDoubles_ = workspaceDoubles;
    }
}

std::size_t FieldSpace::bytes() const noexcept
{
    std::size_t doubles = grids_.size() * static_cast<std::size_t>(fourier_doubles(bw_));
    for (const Workspace &w : workspace_) doubles += static_cast<std::size_t>(w.doubles);
    return sizeof(double) * doubles;
}

}  // namespace sphercoef::detail
