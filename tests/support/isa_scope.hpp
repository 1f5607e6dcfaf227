// The instruction sets of the kernels that this CPU runs, and a scope that
// makes the kernels use one of them while it lives.
#ifndef SPHERCOEF_TESTS_ISA_SCOPE_HPP
#define SPHERCOEF_TESTS_ISA_SCOPE_HPP

#include <vector>

#include "kernels/fused_dots.hpp"
#include "kernels/ring_sums.hpp"

namespace isa_scope {

using sphercoef::kernels::Isa;

inline std::vector<Isa> supported_isas()
{
    std::vector<Isa> isas;
    for (Isa isa : {Isa::generic, Isa::avx2, Isa::avx512})
        if (sphercoef::kernels::isa_supported(isa)) isas.push_back(isa);
    return isas;
}

// Makes the kernels (the fused dots and the ring sums) use one instruction
// set for the scope's lifetime.
class IsaScope {
public:
    explicit IsaScope(Isa isa)
        : previous_(sphercoef::kernels::select_isa(isa)),
          previousRingSums_(sphercoef::kernels::select_ring_sums_isa(isa))
    {
    }
    ~IsaScope()
    {
        sphercoef::kernels::select_isa(previous_);
        sphercoef::kernels::select_ring_sums_isa(previousRingSums_);
    }
    IsaScope(const IsaScope &) = delete;
    IsaScope &operator=(const IsaScope &) = delete;

private:
    Isa previous_;
    Isa previousRingSums_;
};

}  // namespace isa_scope

#endif
