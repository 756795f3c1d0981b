/* Containers: the object array, which never owns its elements, and the
 * object list, which releases its elements when it is emptied or ended.
 * Works in memory only. Returns 0 when every result is the one expected. */
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "containers: unexpected result of %s\n", what);
  return 1;
}

/* Elements of the array below: the caller's own, never released by it. */
static const char *const kDays[] = {"mon", "tue", "wed", "thu"};

static int array_of_new_record(void) {
  void *old;
  //! [zoNewObArray]
  ZoObArray *days = zoNewObArray(2); /* room for 2; grows as needed */
  if (days == NULL) return failed("zoNewObArray");
  //! [zoNewObArray]

  //! [ZoObArray]
  /* Slots are called through the record, with the record first. */
  days->Add(days, (void *)kDays[0]);
  days->Add(days, (void *)kDays[2]);
  days->Add(days, (void *)kDays[3]);         /* grows past the initial 2 */
  days->InsertAt(days, (void *)kDays[1], 2); /* position 2 (from 1): index 1 */
  //! [ZoObArray]
  if (days->GetCount(days) != 4 || strcmp((const char *)days->GetAt(days, 1), "tue") != 0 ||
      days->GetAt(days, 4) != NULL)
    return failed("ZoObArray Add/InsertAt/GetAt");
  {
    void **items = days->GetItems(days); /* the array's own block: 0 to count - 1 */
    if (items[3] != kDays[3]) return failed("ZoObArray GetItems");
  }
  old = days->SetAt(days, (void *)"WED", 2); /* the old element comes back */
  if (old != kDays[2] || days->RemoveAt(days, 0) != kDays[0] || days->GetCount(days) != 3 ||
      strcmp((const char *)days->GetAt(days, 1), "WED") != 0)
    return failed("ZoObArray SetAt/RemoveAt");

  //! [zoFreeObArray]
  zoFreeObArray(&days); /* releases the record, not the elements; days is NULL */
  //! [zoFreeObArray]
  if (days != NULL) return failed("zoFreeObArray");
  return 0;
}

static int array_in_own_storage(void) {
  //! [zoInitObArray]
  ZoObArray numbers;
  int values[3] = {10, 20, 30};
  int i, sum = 0;
  if (zoInitObArray(&numbers, 0) != 0) return failed("zoInitObArray");
  for (i = 0; i < 3; ++i) numbers.Add(&numbers, &values[i]);
  for (i = 0; i < numbers.count; ++i) sum += *(int *)numbers.items[i];
  numbers.RemoveAll(&numbers); /* ends it: releases the block only */
  //! [zoInitObArray]
  if (sum != 60 || numbers.count != 0 || numbers.items != NULL) return failed("RemoveAll");
  return 0;
}

//! [ZoObListCompare]
/* Each argument points at the list's slot holding an element pointer. */
static int ZO_SLOT by_text(const void *left, const void *right) {
  return strcmp(*(const char *const *)left, *(const char *const *)right);
}
//! [ZoObListCompare]

static int list_of_new_record(void) {
  ZoObListNode *node;
  char joined[64] = "";
  //! [zoNewObList]
  ZoObList *names = zoNewObList();
  if (names == NULL) return failed("zoNewObList");
  //! [zoNewObList]

  //! [ZoObList]
  /* The list releases its elements: give it blocks of the library's heap. */
  names->AddTail(names, zoStringDup("carol"));
  names->AddTail(names, zoStringDup("alice"));
  names->AddHead(names, zoStringDup("dave"));
  names->InsertAt(names, zoStringDup("bob"), 2); /* at index 1 */
  names->SetName(names, "guests");
  names->Sort(names, by_text);
  for (node = names->GetHead(names); node != NULL; node = names->GetNext(names, node)) {
    strcat(joined, (const char *)names->GetData(names, node));
    strcat(joined, " ");
  }
  /* joined: "alice bob carol dave " */
  //! [ZoObList]
  if (strcmp(joined, "alice bob carol dave ") != 0 || names->GetCount(names) != 4 ||
      strcmp(names->GetName(names), "guests") != 0)
    return failed("ZoObList walk");
  {
    /* RemoveAt and Remove hand the element back: it is the caller's now. */
    zoString first = (zoString)names->RemoveAt(names, 0);
    zoString last = (zoString)names->GetData(names, names->GetTail(names));
    if (first == NULL || strcmp(first, "alice") != 0 || names->Remove(names, last) != last)
      return failed("ZoObList RemoveAt/Remove");
    zoFreeString(&first);
    zoFreeString(&last);
  }
  if (names->GetCount(names) != 2 || strcmp((const char *)names->GetAt(names, 1), "carol") != 0)
    return failed("ZoObList GetAt");

  //! [zoFreeObList]
  zoFreeObList(&names); /* releases the elements, the name and the record */
  //! [zoFreeObList]
  if (names != NULL) return failed("zoFreeObList");
  return 0;
}

static int list_in_own_storage(void) {
  //! [zoInitObList]
  ZoObList queue; /* must not move while it holds elements */
  zoString job;
  if (zoInitObList(&queue) != 0) return failed("zoInitObList");
  queue.AddTail(&queue, zoStringDup("first job"));
  queue.AddTail(&queue, zoStringDup("second job"));
  job = (zoString)queue.RemoveAt(&queue, 0); /* taken out: ours to release */
  zoFreeString(&job);
  queue.RemoveAll(&queue);   /* releases "second job" */
  zoFreeString(&queue.name); /* and the name, had it one */
  //! [zoInitObList]
  if (queue.count != 0 || queue.GetHead(&queue) != NULL || strcmp(queue.GetName(&queue), "") != 0)
    return failed("ZoObList RemoveAll");
  return 0;
}

int main(void) {
  int result = array_of_new_record();
  if (result == 0) result = array_in_own_storage();
  if (result == 0) result = list_of_new_record();
  if (result == 0) result = list_in_own_storage();
  if (result == 0) printf("containers: all results as expected\n");
  return result;
}
