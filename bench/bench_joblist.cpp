// Encoding and decoding of a job-list reply of N jobs, as the supervisor sends it for a job
// query: figures for encode, compress, inflate and decode, and the ratio of decode time to
// inflate time.   bench_joblist [N ...]   (default 1000 10000 50000)
#include "VnCompress.h"
#include "VnJob.h"
#include "VnMessage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A job with the fields a job list usually carries (no instances, agenda or callbacks).
VnJob templateJob()
{
    const char* text =
        "<pid>-1</pid>\n<priority>50</priority>\n<pgrp>12</pgrp>\n"
        "<user>alice</user>\n<domain>.</domain>\n"
        "<status>\n\t<object type = 'status'>\n\t\t<value>336</value>\n\t</object>\n</status>\n"
        "<name>shot_042_lighting_v012 beauty pass</name>\n<cpus>4</cpus>\n"
        "<todo>240</todo>\n<cluster>/render</cluster>\n"
        "<requirements>host.processors&gt;=4</requirements>\n"
        "<reservations>host.processors=4,host.memory=8000</reservations>\n"
        "<groups>linux,gpu</groups>\n<prototype>maya</prototype>\n"
        "<data>{'scene': '/projects/show/shot_042/lighting_v012.mb', 'range': '1-240'}</data>\n"
        "<label>beauty</label>\n<account>show</account>\n"
        "<prod_show>show</prod_show>\n<prod_shot>shot_042</prod_shot>\n"
        "<prod_seq>sq04</prod_seq>\n<prod_dept>lighting</prod_dept>\n";
    VnJob job;
    job.decodeFromText(VnString(text));
    return job;
}

// Overwrites the id in place, so copies of one template become distinct jobs without the text
// being parsed again.
void setId(VnJob& job, int32_t id)
{
    // A one-field body decoded into the job changes only that field.
    char bytes[12] = {0, 0, 0, 1, 0, 1, 0, 1};
    // The id goes in big-endian after the eight fixed bytes, filling the array exactly: 1000 is
    // 0x3E8, stored as 00 00 03 E8. The unconditional swap relies on a little-endian host.
    const uint32_t big = __builtin_bswap32(uint32_t(id));
    std::memcpy(bytes + 8, &big, 4);
    job.decode(bytes, 12);
}

void run(int count)
{
    // The text is parsed once and copied per job, all before the first clock starts, so building
    // the list is in none of the figures.
    const VnJob base = templateJob();
    VnJobList jobs;
    for (int i = 0; i < count; ++i) {
        auto* job = new VnJob(base);
        setId(*job, 1000 + i);
        jobs.append(job);
    }
    VnMessage reply(100);
    reply.setContent(&jobs);

    auto start = Clock::now();
    reply.encode();
    const double encodeTime = secondsSince(start);
    // Read only after encode(), which produces the bytes being counted; every rate in MB below is
    // based on this size.
    const int plainSize = reply.size();

    start = Clock::now();
    int32_t compressedSize = 0;
    std::unique_ptr<char[]> compressed = vn_compress(reply.data(), plainSize, compressedSize);
    const double compressTime = secondsSince(start);

    start = Clock::now();
    // The plain size is known here and goes in with the call; the check after decoding compares it
    // again.
    int32_t inflatedSize = plainSize;
    std::unique_ptr<char[]> inflated =
        vn_uncompress(inflatedSize, compressed.get(), compressedSize);
    const double inflateTime = secondsSince(start);

    start = Clock::now();
    VnMessage decoded;
    // Decodes the inflated bytes, not the reply's own buffer, so the check below covers all four
    // stages.
    decoded.decode(inflated.get(), inflatedSize);
    const double decodeTime = secondsSince(start);
    // The list is a local of this function and the reply holds its address, so it is detached
    // before the reply is destroyed.
    reply.setContent(nullptr);

    auto* list = dynamic_cast<VnJobList*>(decoded.content());
    // The cast gives null for absent content or another type, so that is tested before count() is
    // called.
    if (!list || list->count() != count || inflatedSize != plainSize) {
        std::fprintf(stderr, "round trip failed for %d jobs\n", count);
        // A failed round trip ends the whole program with status 1; later sizes are not run.
        std::exit(1);
    }
    const double mb = plainSize / 1e6;
    std::printf("jobs %d\n", count);
    std::printf("plain_bytes %d\n", plainSize);
    std::printf("compressed_bytes %d\n", compressedSize);
    std::printf("encode_records_per_s %.0f\nencode_mb_per_s %.1f\n", count / encodeTime,
                mb / encodeTime);
    std::printf("compress_mb_per_s %.1f\n", mb / compressTime);
    std::printf("inflate_mb_per_s %.1f\n", mb / inflateTime);
    std::printf("decode_records_per_s %.0f\ndecode_mb_per_s %.1f\n", count / decodeTime,
                mb / decodeTime);
    // Above 1, decoding is slower than inflating: 30 ms against 10 ms prints 3.00.
    std::printf("decode_to_inflate_ratio %.2f\n", decodeTime / inflateTime);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 50000};
    for (int count : counts)
        run(count);
    return 0;
}
