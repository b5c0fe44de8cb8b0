// What the disk under a folder costs a synced commit, with no engine at all: a commit of 100
// ledger rows puts its keys into index nodes scattered over the .CDX (about 260 nodes of 512 bytes
// at 100k rows with the eight ledger tags), and all of them must be durable before the commit
// returns. This writes that many nodes at random places of a file already in the page cache and
// syncs it, round after round, then gives the ceiling it sets on synced commits: no code can commit
// faster on this disk than its nodes can be made durable.
// Run by hand:
//   ./build/bench/sync_floor [folder] [file MB] [nodes a commit] [rounds]
// Defaults: the temporary folder, 8 MB (the .CDX of ~100k ledger rows; 400 MB is that of 1M
// rows), 260 nodes, 30 rounds.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kNode = 512;
constexpr int kRowsPerCommit = 100;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

bool fill(int fd, size_t bytes) {
    std::vector<char> block(1 << 20, '\0');
    for (size_t done = 0; done < bytes;) {
        size_t n = std::min(block.size(), bytes - done);
        ssize_t w = ::pwrite(fd, block.data(), n, static_cast<off_t>(done));
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return ::fsync(fd) == 0;
}

void warm(int fd, size_t bytes) {
    std::vector<char> block(1 << 20);
    for (size_t done = 0; done < bytes; done += block.size())
        if (::pread(fd, block.data(), block.size(), static_cast<off_t>(done)) <= 0) break;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = argc > 1 ? argv[1] : fs::temp_directory_path();
    size_t mb = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 8;
    int nodes = argc > 3 ? std::atoi(argv[3]) : 260;
    int rounds = argc > 4 ? std::atoi(argv[4]) : 30;
    if (mb == 0 || nodes <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: sync_floor [folder] [file MB] [nodes a commit] [rounds]\n");
        return 2;
    }
    const size_t bytes = mb << 20;
    fs::path big = folder / "SYNCFLOOR.BIN", small = folder / "SYNCFLOOR.SML";
    int fd = ::open(big.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int sfd = ::open(small.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || sfd < 0 || !fill(fd, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", big.c_str());
        return 1;
    }
    warm(fd, bytes);

    std::mt19937_64 rng(12);
    std::uniform_int_distribution<size_t> at(0, bytes / kNode - 1);
    std::vector<char> node(kNode, 'x');
    std::vector<double> writes, syncs, smalls;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        for (int i = 0; i < nodes; ++i) {
            node[0] = static_cast<char>(r + i);
            if (::pwrite(fd, node.data(), kNode, static_cast<off_t>(at(rng) * kNode)) !=
                static_cast<ssize_t>(kNode))
                return 1;
        }
        writes.push_back(msSince(t0));
        auto t1 = Clock::now();
        if (::fdatasync(fd) != 0) return 1;
        syncs.push_back(msSince(t1));
        auto t2 = Clock::now();
        if (::pwrite(sfd, node.data(), 200, 0) != 200 || ::fdatasync(sfd) != 0) return 1;
        smalls.push_back(msSince(t2));
    }
    ::close(fd);
    ::close(sfd);
    fs::remove(big);
    fs::remove(small);

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto low = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    double w = median(writes), s = median(syncs);
    std::printf("disk under %s: %d nodes of 512 bytes at random in a %zu MB file, %d rounds\n",
                folder.c_str(), nodes, mb, rounds);
    std::printf("  writes into the page cache   median %8.3f ms\n", w);
    std::printf("  their sync (fdatasync)       median %8.3f ms  best %8.3f ms  (%.1f us a node)\n",
                s, low(syncs), s * 1000.0 / nodes);
    std::printf("  one 200-byte write + sync    median %8.3f ms  best %8.3f ms\n", median(smalls),
                low(smalls));
    std::printf(
        "  ceiling of synced commits    %8.0f commits/s = %8.0f rows/s at %d rows a commit\n",
        1000.0 / s, 1000.0 / s * kRowsPerCommit, kRowsPerCommit);
    std::printf("  (with the best sync seen     %8.0f rows/s)\n",
                1000.0 / low(syncs) * kRowsPerCommit);
    return 0;
}
