#pragma once

#include <QList>
#include <cstdint>

#include "sample_marketplace.h"

// A small deterministic generator (splitmix64): the same seed gives the same marketplace
// on every platform, which the standard distributions do not promise.
class TSampleRandom {
  public:
    explicit TSampleRandom(std::uint64_t Seed) : FState(Seed) {}
    std::uint64_t Next();
    int Below(int Bound);  // 0 <= result < Bound
    // A value in [0, 1) that depends only on the three inputs.
    static double Unit(std::uint64_t Seed, const QByteArray& Key, std::uint64_t Salt);

  private:
    std::uint64_t FState;
};

// The genres and shops of one marketplace, with the values their pages yield.
struct TSampleCatalogue {
    QList<TSampleGenre> Genres;
    QList<TSampleShop> Shops;

    static TSampleCatalogue Build(const TSampleMarketplaceOptions& Options);
};
