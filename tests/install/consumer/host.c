/* A host program in C that links the installed library and calls it. */
#include <stdio.h>
#include <string.h>

#include <tovem_api.h>

int main(void) {
  TovemHandle seven = _AddDevice("7");
  if (seven == 0 || _AddDevice("7") != seven) {
    fprintf(stderr, "_AddDevice does not find the registered device\n");
    return 1;
  }
  if (_IndexOf("7") != 0) {
    fprintf(stderr, "_IndexOf reports an idle device as busy\n");
    return 1;
  }
  if (strcmp(_GetStatusInfo(seven + 8), "NULL") != 0) {
    fprintf(stderr, "_GetStatusInfo of an unknown handle is not \"NULL\"\n");
    return 1;
  }
  return 0;
}
