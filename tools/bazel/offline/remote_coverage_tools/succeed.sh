#!/bin/sh
# Stands in for a coverage tool: there is no coverage to collect offline.
exit 0
