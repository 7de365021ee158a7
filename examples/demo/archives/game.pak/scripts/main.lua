-- main script, release 1.0.0
print("harbour")
