# Simulator link client sources.
