#!/usr/bin/env bash
# Fails when a failure is dropped without a word. Refused, unless a comment in the handler or
# on the line just before it says why (or the work goes through bestEffort()):
#   - a `catch (...)` or a catch of a typed exception (`catch (const E&)`) with an empty body;
#   - such a catch whose only body is a fallback: `return <value>;`, `co_return <value>;`
#     or assignments (`x = y;`, `x.reset();`, `x.clear();`), unless it keeps the exception
#     (`std::current_exception()`, or a typed catch whose body reads what it caught);
#   - an empty completion handler, `(std::exception_ptr) {}`, with or without a named
#     parameter and beside other parameters.
# `--self-test` checks the checker on planted cases first; it runs before every check.
set -euo pipefail
cd "$(dirname "$0")/.."

scan() {
  perl -0777 -ne '
    my $text = $_;
    my @lines = split /\n/, $text, -1;
    my $lineOf = sub { (substr($text, 0, $_[0]) =~ tr/\n//) + 1 };
    # A comment on the line the handler starts on (before it) or on the line above.
    my $saidBefore = sub {
      my ($at) = @_;
      my $line = $lineOf->($at);
      my $start = rindex($text, "\n", $at - 1) + 1;
      my $head = substr($text, $start, $at - $start);
      return 1 if $head =~ m{//|/\*};
      return 0 if $line < 2;
      return $lines[$line - 2] =~ m{//|\*/\s*$} ? 1 : 0;
    };
    my $body = qr/(\{(?:[^{}]++|(?-1))*+\})/;
    while ($text =~ /\bcatch\s*\(\s*(\.\.\.|(?:const\s+)?[\w:<>]+\s*&{1,2}\s*\w*)\s*\)\s*$body/g) {
      my ($at, $caught, $inside) = ($-[0], $1, substr($2, 1, -1));
      my $kind = $caught eq "..." ? "catch (...)" : "catch ($caught)";
      # A handler that reads what it caught (to tell or rethrow it) keeps it.
      my ($name) = $caught =~ /&\s*(\w+)$/;
      next if defined $name && $inside =~ /\b\Q$name\E\b/;
      next if $inside =~ m{//|/\*};
      # Keeping the exception (to rethrow, report or describe later) is no fallback.
      next if $inside =~ /current_exception|CurrentException/;
      my $what;
      if ($inside =~ /^\s*$/) {
        $what = "$kind with an empty body";
      } else {
        my @statements = grep { /\S/ } split /;/, $inside;
        my $fallback = $inside =~ /;\s*$/ && @statements && !grep {
          !(/^\s*(?:co_)?return\b[^{}]*$/ ||
            /^\s*[\w.:>\-\[\]*]+\s*(?:[-+*\/|&]?=)(?!=)[^{}]*$/ ||
            /^\s*[\w.:>\-\[\]*]+(?:\.|->)(?:reset|clear)\(\s*\)\s*$/)
        } @statements;
        $what = "$kind whose only body is a fallback" if $fallback;
      }
      next unless $what;
      next if $saidBefore->($at);
      print "$ARGV:" . $lineOf->($at) . ": $what and no reason\n";
    }
    while ($text =~ /\(([^()]*\bstd::exception_ptr\b[^()]*)\)\s*(?:mutable\s*)?(?:noexcept\s*)?\{(\s*)\}/g) {
      my $at = $-[0];
      next if $saidBefore->($at);
      print "$ARGV:" . $lineOf->($at) . ": empty completion handler ($1) and no reason\n";
    }
  ' "$@"
}

self_test() {
  local dir
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' RETURN
  # Planted handlers, one case per blank-line-separated block; `want` lists the lines of
  # the refused ones (the rest say why and are kept).
  cat >"$dir/planted.cpp" <<'EOF'
void a() { try { f(); } catch (...) {} }

void b() {
    try { f(); } catch (...) {
    }
}

int c() {
    try { return f(); } catch (...) {
        return 0;
    }
}

bool d() {
    bool ok = false;
    try { ok = f(); } catch (...) {
        ok = false;
    }
    return ok;
}

void e() {
    try { g(); } catch (...) {
        out.root = folder;
        out.remote.reset();
    }
}

asio::awaitable<int> f2() {
    try { co_return co_await h(); } catch (...) {
        co_return -1;
    }
}

void g2() { run(work, [](std::exception_ptr) {}); }

void h2() { run(work, [](std::exception_ptr failure) {}); }

void i2() { run(work, [](std::optional<bool>, std::exception_ptr) {}); }

void j2() { run(work, [done](std::optional<int> v, std::exception_ptr e) mutable {}); }

void k2() {
    try { f(); } catch (...) {  // best effort: the cache is rebuilt at the next start
    }
}

int l2() {
    try { return f(); } catch (...) {
        // An unreadable count is no count: the badge hides.
        return 0;
    }
}

int m2() {
    try { return f(); } catch (...) {
        report("m2");
        return 0;
    }
}

void n2() {
    // The outcome is read from the row, not from here.
    run(work, [](std::exception_ptr) {});
}

void o2() { run(work, [](std::exception_ptr failure) { tell(failure); }); }

void p2() { try { f(); } catch (const std::exception&) {} }

void q2() { run(work, [](std::exception_ptr) { /* nobody waits for it */ }); }

void r2() {
    try { f(); } catch (...) {
        failure = std::current_exception();
    }
}

int s2() {
    try { return f(); } catch (const ParseError&) {
        return 0;
    }
}

std::string t2() {
    try { return f(); } catch (const std::exception& e) {
        return e.what();
    }
}

int u2() {
    try { return f(); } catch (const ParseError&) {  // an unreadable count is no count
        return 0;
    }
}

void v2() {
    try { f(); } catch (const GitError& error) {
        out.reset();
    }
}

EOF
  local got want
  got=$(scan "$dir/planted.cpp" | sed -E 's/^[^:]*:([0-9]+):.*/\1/' | sort -n | tr '\n' ' ')
  want="1 4 9 16 23 30 35 37 39 41 69 80 98 "
  if [ "$got" != "$want" ]; then
    echo "check-catch self-test: refused lines are '$got', expected '$want'" >&2
    scan "$dir/planted.cpp" >&2 || true
    return 1
  fi
}

self_test
if [ "${1:-}" = "--self-test" ]; then
  echo "check-catch self-test passed"
  exit 0
fi

found=$(find src app -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null | xargs -0 bash -c "$(declare -f scan); scan \"\$@\"" scan)
if [ -n "$found" ]; then
  echo "$found" >&2
  exit 1
fi
