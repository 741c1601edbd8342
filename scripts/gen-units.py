#!/usr/bin/env python3
"""Writes a tree of generated Object Pascal units for the chain benchmark.

    gen-units.py FOLDER COUNT

Each unit (about 15 KB) declares a class and implements its methods with the
statements a real unit uses: assignments, if, case, loops, try blocks. Some
are laid out flush left, so that formatting has work to do.
"""
import os
import random
import sys


def routine(rng, cls, n, flush):
    ind = (lambda d: "") if flush else (lambda d: "  " * d)
    lines = [f"function {cls}.Compute{n}(A, B: Integer; const S: string): Integer;",
             "var", f"{ind(1)}I, J: Integer;", f"{ind(1)}Total: Longint;", "begin",
             f"{ind(1)}Result := 0;", f"{ind(1)}Total := A * {rng.randint(2, 99)} + B;"]
    for k in range(rng.randint(4, 7)):
        pick = rng.randrange(5)
        if pick == 0:
            lines += [f"{ind(1)}for I := A to B do", f"{ind(1)}begin",
                      f"{ind(2)}if (I mod {k + 2} = 0) and (Total > {k}) then",
                      f"{ind(3)}Result := Result + I * {k + 1}",
                      f"{ind(2)}else", f"{ind(3)}Dec(Total, I);", f"{ind(1)}end;"]
        elif pick == 1:
            lines += [f"{ind(1)}while Total > {100 * (k + 1)} do", f"{ind(1)}begin",
                      f"{ind(2)}Total := Total div 2;", f"{ind(2)}Inc(Result);", f"{ind(1)}end;"]
        elif pick == 2:
            lines += [f"{ind(1)}case Result mod 4 of", f"{ind(2)}0: Result := Result + Length(S);",
                      f"{ind(2)}1, 2: begin", f"{ind(3)}J := Result * 3;", f"{ind(3)}Result := J - 1;",
                      f"{ind(2)}end;", f"{ind(1)}else", f"{ind(2)}Result := -Result;", f"{ind(1)}end;"]
        elif pick == 3:
            lines += [f"{ind(1)}try", f"{ind(2)}FItems.Add(IntToStr(Result + {k}));",
                      f"{ind(2)}Total := Total + FItems.Count;", f"{ind(1)}finally",
                      f"{ind(2)}FCount := FItems.Count;", f"{ind(1)}end;"]
        else:
            lines += [f"{ind(1)}repeat", f"{ind(2)}Total := Total - {k + 3};",
                      f"{ind(2)}Result := Result xor Total;", f"{ind(1)}until Total < {k * 7};"]
    lines += [f"{ind(1)}FValue := Result;", "end;", ""]
    return lines


def unit(rng, index):
    name = f"Unit{index:04d}"
    cls = f"TWorker{index:04d}"
    count = rng.randint(14, 22)
    flush = index % 3 == 0
    lines = [f"unit {name};", "", "interface", "", "uses", "  SysUtils, Classes;", "", "type",
             f"  {cls} = class(TObject)", "  private", "    FValue: Integer;", "    FCount: Integer;",
             "    FItems: TStringList;", "  public", "    constructor Create;", "    destructor Destroy; override;"]
    lines += [f"    function Compute{n}(A, B: Integer; const S: string): Integer;" for n in range(count)]
    lines += ["    property Value: Integer read FValue write FValue;", "  end;", "", "const",
              f"  Limit{index} = {rng.randint(10, 999)};", "", "var", f"  Shared{index}: Integer;", "",
              "implementation", "", f"constructor {cls}.Create;", "begin", "  inherited Create;",
              "  FItems := TStringList.Create;", "  FValue := 0;", "end;", "",
              f"destructor {cls}.Destroy;", "begin", "  FItems.Free;", "  inherited Destroy;", "end;", ""]
    for n in range(count):
        lines += routine(rng, cls, n, flush)
    lines += ["end.", ""]
    return name, "\r\n".join(lines)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(9)
    for i in range(count):
        sub = os.path.join(folder, f"part{i % 8}")
        os.makedirs(sub, exist_ok=True)
        name, text = unit(rng, i)
        with open(os.path.join(sub, name + ".pas"), "w", newline="") as f:
            f.write(text)


if __name__ == "__main__":
    main()
