#!/usr/bin/env perl
# The finder behind scripts/check-plain-text.sh: perl ALLOWLIST FILE... prints one line per
# QML construct that could show outside text as markup.
use strict; use warnings;
my $allowFile = shift @ARGV;
my (%allowFile, %allowText);
if (open(my $fh, "<", $allowFile)) {
  while (<$fh>) {
    chomp; s/^\s+|\s+$//g;
    next if $_ eq "" || /^#/;
    my ($path, $expr) = split /\s*\|\s*/, $_, 2;
    if (defined $expr) { $expr =~ s/\s+/ /g; $allowText{"$path|$expr"} = 1 } else { $allowFile{$path} = 1 }
  }
}
# An entry "path | expression" allows a Text of that file showing that expression; one
# ending in "*", every expression starting so.
sub allowed {
  my ($file, $text) = @_;
  return 1 if $allowText{"$file|$text"};
  for my $key (keys %allowText) {
    my ($path, $expr) = split /\|/, $key, 2;
    return 1 if $path eq $file && $expr =~ /^(.*)\*$/ && index($text, $1) == 0;
  }
  return 0;
}
my $plain = qr/^(?:Text|TextEdit)\.PlainText$/;
for my $file (@ARGV) {
  open(my $in, "<", $file) or die "$file: $!";
  my $src = do { local $/; <$in> };
  # code: comments blanked; skel: comments and the insides of strings blanked. Both keep
  # every offset and line of the source.
  my ($code, $skel) = ("", "");
  my $n = length $src;
  for (my $i = 0; $i < $n; ) {
    my $c = substr($src, $i, 1);
    my $two = substr($src, $i, 2);
    if ($two eq "//") {
      my $e = index($src, "\n", $i); $e = $n if $e < 0;
      my $blank = " " x ($e - $i); $code .= $blank; $skel .= $blank; $i = $e;
    } elsif ($two eq "/*") {
      my $e = index($src, "*/", $i + 2); $e = $e < 0 ? $n : $e + 2;
      (my $blank = substr($src, $i, $e - $i)) =~ s/[^\n]/ /g; $code .= $blank; $skel .= $blank; $i = $e;
    } elsif ($c eq q{"} || $c eq q{'} || $c eq q{`}) {
      my $j = $i + 1;
      while ($j < $n && substr($src, $j, 1) ne $c) { $j += substr($src, $j, 1) eq "\\" ? 2 : 1 }
      $j = $n - 1 if $j >= $n;
      my $s = substr($src, $i, $j - $i + 1);
      (my $inner = substr($s, 1, length($s) - 2)) =~ s/[^\n]/ /g;
      $code .= $s; $skel .= $c . $inner . $c; $i = $j + 1;
    } else { $code .= $c; $skel .= $c; $i++ }
  }
  my $lineOf = sub { (substr($src, 0, $_[0]) =~ tr/\n//) + 1 };
  my $allowedFile = $allowFile{$file};
  while ($skel =~ /(?<![\w.])(ToolTip|Button|MenuItem|ComboBox|TextField|TextArea|Label)\s*\{/g) {
    printf "%s:%d: stock %s draws its text as markup: use Plain%s\n", $file, $lineOf->($-[0]), $1, $1;
  }
  # The style's menu, its separator and its popup take the desktop's colours, not the
  # theme's: the theme's text on them can be as light as their background.
  while ($skel =~ /(?<![\w.])(Menu|MenuSeparator|Popup)\s*\{/g) {
    printf "%s:%d: stock %s takes its colours from the desktop, not the theme: use Plain%s\n", $file, $lineOf->($-[0]), $1, $1;
  }
  while ($skel =~ /(?<![\w.])ToolTip\s*\.\s*(\w+)/g) {
    printf "%s:%d: the attached ToolTip shows the style's tooltip: use PlainTip.%s\n", $file, $lineOf->($-[0]), $1;
  }
  next if $allowedFile;
  # The value of a property starting at $p: up to the end of its statement (a newline
  # or ";" outside brackets, unless the line ends in an operator).
  my $valueAt = sub {
    my ($p) = @_;
    my $depth = 0; my $j = $p;
    for (; $j < length $skel; $j++) {
      my $c = substr($skel, $j, 1);
      if ($c =~ /[({\[]/) { $depth++ }
      elsif ($c =~ /[)}\]]/) { last if $depth == 0; $depth-- }
      elsif ($depth == 0 && $c eq ";") { last }
      elsif ($depth == 0 && $c eq "\n") {
        # A line ending in an operator, or a next line starting with one, goes on.
        last unless substr($skel, $p, $j - $p) =~ /[-+*\/?:,&|(=]\s*$/ || substr($skel, $j, 200) =~ /^\s*[-+*\/?:.&|]/;
      }
    }
    my $v = substr($code, $p, $j - $p); $v =~ s/^\s+|\s+$//g; $v =~ s/\s+/ /g; $v;
  };
  # The block opening at $open: its closing brace and the properties set at its own level
  # (the first value of each, and how often each is set).
  my $blockAt = sub {
    my ($open, $names) = @_;
    my $depth = 0; my $end = $open; my (%props, %twice);
    for (my $j = $open; $j < length $skel; $j++) {
      my $c = substr($skel, $j, 1);
      if ($c eq "{") { $depth++ }
      elsif ($c eq "}") { $depth--; if ($depth == 0) { $end = $j; last } }
      elsif ($depth == 1 && substr($skel, $j - 1, 1) =~ /[\s;{]/ && substr($skel, $j, 40) =~ /^($names)\s*:(?!:)/) {
        $props{$1} //= $valueAt->($j + $+[0]);
        $twice{$1}++;
      }
    }
    ($end, \%props, \%twice);
  };
  # A text made of string literals and qsTr only: ours, never outside text.
  my $isFixed = sub {
    my ($text) = @_;
    return 0 unless defined $text;
    (my $rest = $text) =~ s/"(?:[^"\\]|\\.)*"|\x27(?:[^\x27\\]|\\.)*\x27//g;
    $rest =~ s/\bqsTr\b|[()+\s]//g;
    $rest eq "";
  };
  # Every block with the name in front of it, for finding what a block sits in.
  my @blocks;
  while ($skel =~ /(?<![\w.])([A-Za-z_][\w.]*)\s*\{/g) {
    my ($type, $start, $open) = ($1, $-[0], $+[0] - 1);
    my ($end, $props) = $blockAt->($open, "delegate");
    push @blocks, [$type, $start, $end, $props];
    pos($skel) = $open + 1;
  }
  # A submenu's title is drawn by its parent menu's entries: plain only when that menu draws
  # its entries with PlainMenuItem.
  my $plainParentMenu = sub {
    my ($at) = @_;
    my $inner;
    for my $b (@blocks) {
      next unless $b->[0] =~ /^(?:Plain)?Menu$/ && $b->[1] < $at && $b->[2] > $at;
      $inner = $b if !$inner || $b->[1] > $inner->[1];
    }
    return 0 unless $inner;
    # A PlainMenu's entries are PlainMenuItems unless it names another delegate.
    my $delegate = $inner->[3]{delegate} // ($inner->[0] eq "PlainMenu" ? "PlainMenuItem" : "");
    $delegate =~ /^PlainMenuItem\b/ ? 1 : 0;
  };
  while ($skel =~ /(?<![\w.])(Text|TextEdit)\s*\{/g) {
    my ($type, $start, $open) = ($1, $-[0], $+[0] - 1);
    my ($end, $props, $twice) = $blockAt->($open, "text|textFormat");
    my %props = %$props; my %twice = %$twice;
    pos($skel) = $open + 1;
    # Two changes that each said plain text, put together.
    printf "%s:%d: %s sets textFormat twice\n", $file, $lineOf->($start), $type if ($twice{textFormat} // 0) > 1;
    my $text = $props{text};
    my $format = $props{textFormat};
    next if $isFixed->($text);
    next if allowed($file, $text // "");
    my $line = $lineOf->($start);
    if (defined $format && $format !~ $plain) {
      printf "%s:%d: %s in %s shows %s: only the allow list may show markup\n", $file, $line, $type, $format, $text // "its text";
    } elsif ($type eq "Text" && !defined $format) {
      printf "%s:%d: Text shows %s without textFormat: Text.PlainText\n", $file, $line, defined $text ? $text : "a text set from outside";
    }
  }
  # Stock controls whose label or title is drawn by the style (rich text): fine with a fixed
  # text, or when the control draws that part itself (the Text rules above cover it).
  while ($skel =~ /(?<![\w.])((?:Plain)?Menu|Dialog|CheckBox|Switch|RadioButton)\s*\{/g) {
    my ($type, $start, $open) = ($1, $-[0], $+[0] - 1);
    my ($prop, $own) = $type =~ /Menu$/ ? ("title", "") : $type eq "Dialog" ? ("title", "header") : ("text", "contentItem");
    my ($end, $props) = $blockAt->($open, $own ? "$prop|$own" : $prop);
    pos($skel) = $open + 1;
    my $text = $props->{$prop};
    next if !defined $text || $isFixed->($text);
    next if $own && defined $props->{$own};
    next if $type =~ /Menu$/ && $plainParentMenu->($start);
    my $line = $lineOf->($start);
    if ($type =~ /Menu$/) {
      printf "%s:%d: Menu titled %s: its parent's stock entry draws the title as markup: give the parent delegate: PlainMenuItem {}\n", $file, $line, $text;
    } elsif ($type eq "Dialog") {
      printf "%s:%d: stock Dialog draws its title %s as markup: give it header: DialogTitle\n", $file, $line, $text;
    } else {
      printf "%s:%d: stock %s draws its text %s as markup: give it a plain-text contentItem\n", $file, $line, $type, $text;
    }
  }
}
