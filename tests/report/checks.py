"""Checks of a written report folder shared by the report, matrix and end-to-end tests."""
import csv
import json
import os

# results.csv column → where its value sits in a result file.
FROM_RESULT = {
    "score": ("score",), "score_text": ("scoreText",), "steps": ("steps",),
    "elapsed_s": ("elapsedSeconds",), "step_mean_ms": ("stepTimeMs", "mean"),
    "step_median_ms": ("stepTimeMs", "median"), "step_p99_ms": ("stepTimeMs", "p99"),
    "simulation_ms": ("phasesMs", "simulation"), "shading_ms": ("phasesMs", "shading"),
    "drawing_ms": ("phasesMs", "drawing"), "present_ms": ("phasesMs", "present"),
    "status_ms": ("phasesMs", "status"),
}


def read_csv(folder, name="results.csv"):
    with open(os.path.join(folder, name), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def dig(data, path):
    for key in path:
        data = data[key]
    return data


def same(text, value):
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return text != "" and float(text) == float(value)
    return text == str(value)


def csv_mismatches(folder):
    """How results.csv differs from the folder's runs: one row per run of matrix.json, an ok row
    carrying its result file's figures, a failed row its error and no score."""
    with open(os.path.join(folder, "matrix.json"), encoding="utf-8") as f:
        runs = json.load(f)["runs"]
    rows = read_csv(folder)
    problems = []
    keys = sorted((r["physics"], r["graphics"], int(r["run"])) for r in rows)

    # The native program's runs are rows of their own choice of graphics.
    def row_key(run):
        native = "-native" if run.get("program") == "native" else ""
        return run["physics"], run["graphics"] + native, run.get("round", 1)
    wanted = sorted(row_key(r) for r in runs)
    if keys != wanted:
        problems.append(f"rows {keys} but runs {wanted}")
    by_key = {(r["physics"], r["graphics"], int(r["run"])): r for r in rows}
    for run in runs:
        row = by_key.get(row_key(run))
        if row is None:
            continue
        where = f"{run['physics']}-{run['graphics']} run {run.get('round', 1)}"
        result = None
        if run["resultFile"]:
            with open(os.path.join(folder, run["resultFile"]), encoding="utf-8") as f:
                result = json.load(f)
            if (result["choices"]["physics"], result["choices"]["graphics"]) != \
                    (run["physics"], run["graphics"]):
                problems.append(f"{where}: result file of {result['choices']}")
        if result is not None and result["status"] == "ok" and run["exitCode"] == 0:
            if row["status"] != "ok" or row["error"]:
                problems.append(f"{where}: status {row['status']!r}, error {row['error']!r}")
            for column, path in FROM_RESULT.items():
                if not same(row[column], dig(result, path)):
                    problems.append(f"{where}: {column} {row[column]!r} but the file has "
                                    f"{dig(result, path)!r}")
        else:
            code = run["exitCode"]
            if result is not None and result.get("error"):
                error = result["error"]
            elif result is not None and result["status"] == "ok" and code == 4:
                error = "invalid: the simulation computed a wrong result (exit code 4)"
            elif result is not None and result["status"] == "ok":
                # Written, then a crash on the way out.
                error = (f"killed by signal {-code}" if code < 0 else f"exit code {code}") \
                    + " after writing its result"
            else:
                error = run["error"]
            # An invalid run keeps its figures, marked invalid; a failed one has none.
            status = "invalid" if error.startswith("invalid:") else "failed"
            if row["status"] != status or row["error"] != error:
                problems.append(f"{where}: status {row['status']!r}, error {row['error']!r};"
                                f" expected {status} with {error!r}")
            if status == "failed" and (row["score"] or row["steps"]):
                problems.append(f"{where}: a failed row with a score")
            if status == "invalid" and not same(row["score"], result["score"]):
                problems.append(f"{where}: an invalid row's score {row['score']!r} is not the"
                                f" file's {result['score']!r}")
    return problems
