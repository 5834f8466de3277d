// Loading the image store next to its peer: the same pictures decoded one by
// one on one thread, as a plain loop over the embedded resources. Both start
// with an empty JUCE image cache. Besides the usual benchmark table, the
// program measures both in alternating rounds (so that other work on the
// machine weighs on both alike) and prints the medians and their ratio.
#include "resources/EmbeddedResources.h"
#include "ui/MRImagesContainer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// Every picture decoded in list order on this thread, into maps like the store's.
int loadOneByOne(const MRImagesContainer& names)
{
    std::map<juce::String, NVScaleSet> images;
    std::map<juce::String, std::shared_ptr<juce::Drawable>> drawables;
    for (const auto& name : names.getPendingNames())
    {
        int size = 0;
        const char* data = getEmbeddedResource(name.toRawUTF8(), size);
        if (data == nullptr || size <= 0)
            continue;
        if (name.endsWith("_svg"))
        {
            if (auto picture = juce::Drawable::createFromImageData(data, static_cast<size_t>(size)))
                drawables.emplace(name, std::shared_ptr<juce::Drawable>(std::move(picture)));
            continue;
        }
        juce::String baseName;
        float scale = 1.0f;
        if (!names.parseScaledResourceName(name.toRawUTF8(), baseName, scale))
            continue;
        auto image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
        if (image.isValid())
            images[baseName][scale] = image;
    }
    return static_cast<int>(images.size() + drawables.size());
}

int loadStore()
{
    MRImagesContainer store;
    return store.loadPendingImages();
}

void clearImageCache() { juce::ImageCache::releaseUnusedImages(); }

void BM_OneByOne(benchmark::State& state)
{
    const MRImagesContainer names;
    for (auto _ : state)
        benchmark::DoNotOptimize(loadOneByOne(names));
}
BENCHMARK(BM_OneByOne)->Unit(benchmark::kMillisecond);

void BM_StoreLoad(benchmark::State& state)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(loadStore());
        state.PauseTiming();
        clearImageCache();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
double millisecondsOf(Work&& work)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(work());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void printAlternatingRounds()
{
    constexpr int rounds = 21;
    const MRImagesContainer names;
    std::vector<double> serialMs, storeMs, ratio;
    int serialCount = 0, storeCount = 0;
    for (int round = 0; round <= rounds; ++round)
    {
        const double s = millisecondsOf([&] { return serialCount = loadOneByOne(names); });
        clearImageCache();
        const double l = millisecondsOf([&] { return storeCount = loadStore(); });
        clearImageCache();
        if (round == 0)
            continue; // warm-up
        serialMs.push_back(s);
        storeMs.push_back(l);
        ratio.push_back(l / s);
    }
    std::printf("\n%zu embedded resources, %d scale sets plus drawables (peer: %d); %u hardware threads.\n",
                names.getPendingNames().size(), storeCount, serialCount, std::thread::hardware_concurrency());
    std::printf("Medians of %d alternating rounds, empty image cache each time:\n", rounds);
    std::printf("  %-52s %8.2f ms\n", "peer: decode one by one on one thread", median(serialMs));
    std::printf("  %-52s %8.2f ms %6.2fx peer\n", "image store loadPendingImages", median(storeMs), median(ratio));
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    printAlternatingRounds();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
