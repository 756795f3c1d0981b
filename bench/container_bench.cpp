// Object array Add against std::vector::push_back; object list Sort against
// qsort of the same pointers in a plain array.
#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "ratio.h"
#include "zudiri.h"

namespace {

// Each timed iteration fills a fresh container from empty, so growth is part of the cost.
constexpr int kAdds = 1'000'000;
constexpr int kSorted = 100'000;

void BM_ObArrayAdd(benchmark::State &state) {
  // Only the address matters; every add stores the same pointer.
  static int dummy;
  for (auto _ : state) {
    ZoObArray *array = zoNewObArray(0);
    for (int i = 0; i < kAdds; ++i) array->Add(array, &dummy);
    benchmark::DoNotOptimize(array->items);
    // Freeing is timed, as the vector's destruction is in the peer.
    zoFreeObArray(&array);
  }
}
BENCHMARK(BM_ObArrayAdd)->Unit(benchmark::kMillisecond);

void BM_VectorPushBack(benchmark::State &state) {
  static int dummy;
  for (auto _ : state) {
    std::vector<void *> vector;
    for (int i = 0; i < kAdds; ++i) vector.push_back(&dummy);
    benchmark::DoNotOptimize(vector.data());
  }
}
BENCHMARK(BM_VectorPushBack)->Unit(benchmark::kMillisecond);

// The same shuffled pointers feed both sorts.
const std::vector<void *> &shuffled() {
  static std::vector<int> values(kSorted);
  // values is declared first, so it is built before this lambda takes its addresses, and being
  // static those pointers stay valid. The seed 42 gives both sorts the same order on every run.
  static std::vector<void *> pointers = [] {
    std::iota(values.begin(), values.end(), 0);
    std::vector<void *> p;
    for (int &v : values) p.push_back(&v);
    std::shuffle(p.begin(), p.end(), std::mt19937(42));
    return p;
  }();
  return pointers;
}

// Each element is an int pointer and qsort passes a pointer to it; (a > b) - (a < b) yields -1, 0
// or 1 without the overflow a - b could hit.
int by_value(const void *left, const void *right) {
  int a = **static_cast<int *const *>(left);
  int b = **static_cast<int *const *>(right);
  return (a > b) - (a < b);
}

void BM_ObListSort(benchmark::State &state) {
  const auto &input = shuffled();
  ZoObList *list = zoNewObList();
  for (void *p : input) list->AddTail(list, p);
  for (auto _ : state) {
    state.PauseTiming();
    // Whatever order Sort left the nodes in, writing input into them from the head on restores the
    // shuffled order, untimed.
    size_t i = 0;
    for (ZoObListNode *n = list->GetHead(list); n != nullptr; n = list->GetNext(list, n))
      n->data = input[i++];
    state.ResumeTiming();
    list->Sort(list, by_value);
  }
  while (list->GetCount(list) > 0) list->RemoveAt(list, 0);  // elements are not ours
  zoFreeObList(&list);
}
BENCHMARK(BM_ObListSort)->Unit(benchmark::kMillisecond);

void BM_Qsort(benchmark::State &state) {
  const auto &input = shuffled();
  std::vector<void *> array(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    // qsort sorts in place, so each iteration copies the shuffled input back untimed.
    std::copy(input.begin(), input.end(), array.begin());
    state.ResumeTiming();
    std::qsort(array.data(), array.size(), sizeof(void *), by_value);
    benchmark::DoNotOptimize(array.data());
  }
}
BENCHMARK(BM_Qsort)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Add may take up to 3 times push_back, and Sort up to twice qsort.
  return zudiri_bench::run(
      argc, argv,
      {{"BM_ObArrayAdd", "BM_VectorPushBack", 3.0}, {"BM_ObListSort", "BM_Qsort", 2.0}});
}
