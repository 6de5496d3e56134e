#!/bin/sh
# One case of a test file whose cases ran together (lm_test_run.py): prints the
# case's output and passes, is skipped or fails as the case did.
#   lm_test_case.sh RESULTS_FOLDER CASE_FILE_NAME SUITE_FILE_NAME
dir=$1
case=$dir/$2
outside=""
for f in "$dir/_program.fail" "$dir/_suite_$3.fail"; do
  [ -f "$f" ] && outside="$outside $f"
done
if [ -f "$case.log" ]; then
  cat "$case.log"
else
  echo "This case did not run: see the output of the test named after its file."
fi
status=FAILED
[ -f "$case.result" ] && status=$(cat "$case.result")
if [ -n "$outside" ]; then
  echo "A failure outside the cases (set-up or tear-down of the suite or of the program):"
  cat $outside
  exit 1
fi
[ "$status" = FAILED ] && exit 1
exit 0
