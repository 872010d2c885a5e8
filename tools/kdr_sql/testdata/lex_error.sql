-- a statement with one parenthesis left open
SELECT Name
FROM notes (WHERE Idx = 1
