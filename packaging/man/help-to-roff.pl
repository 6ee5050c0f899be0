#!/usr/bin/perl
# One command's help (vandu5-cli COMMAND --help) as a subsection of a manual page: the synopsis as
# its heading, the description filled, the options as tagged paragraphs, the example verbatim.
use strict;
use warnings;
binmode STDIN, ':raw';
binmode STDOUT, ':raw';

sub roff {
  my ($t) = @_;
  $t =~ s/\\/\\e/g;
  $t =~ s/-/\\-/g;
  $t =~ s/^([.'])/\\&$1/;
  return $t;
}

my $state = 'text';
my $tag;
while (my $line = <STDIN>) {
  chomp $line;
  if ($line =~ /^Usage: \S+ \[GLOBAL OPTIONS\] (.*)$/) {
    print '.SS "', roff($1), "\"\n";
    next;
  }
  next if $line =~ /^Global options \(see /;
  if ($line eq 'Options:') { $state = 'options'; next; }
  if ($line =~ /^Examples?:$/) { $state = 'example'; print ".PP\n", $line, "\n.RS\n.nf\n"; next; }
  if ($line eq '') { print ".PP\n" if $state eq 'text'; next; }
  if ($state eq 'options') {
    if ($line =~ /^  (\S(?:.*?\S)?)(?:  +(\S.*))?$/) {
      print ".TP\n\\fB", roff($1), "\\fR\n";
      print roff($2), "\n" if defined $2;
    } elsif ($line =~ /^ +(\S.*)$/) {
      print roff($1), "\n";
    }
    next;
  }
  if ($state eq 'example') { $line =~ s/^ +//; print roff($line), "\n"; next; }
  print roff($line), "\n";
}
print ".fi\n.RE\n" if $state eq 'example';
