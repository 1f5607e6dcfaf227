// The races of bench_peers against libsharp, one file each: each runs at
// the bandwidths given and prints its tables.
#ifndef SPHERCOEF_BENCH_PEERS_MODES_HPP
#define SPHERCOEF_BENCH_PEERS_MODES_HPP

#include <vector>

namespace bench {

// --kit, --engine (kit_and_engine.cpp): the kit's transforms, the engine's
// two Legendre steps on 1 and 8 threads and its table times.
void race_kit_and_engine(bool kit, bool engine, const std::vector<int> &bws);

// --small (small.cpp): phases and every Legendre step at small bandwidths.
void race_small(const std::vector<int> &bws);

// --large (large.cpp): the step on the fly on all cores at large bandwidths.
void race_large(const std::vector<int> &bws);

// --batch (batch.cpp): k = 1, 2, 4, 8 fields a call.
void race_batch(const std::vector<int> &bws);

}  // namespace bench

#endif
